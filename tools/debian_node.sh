#!/usr/bin/env bash
# Prints the path of a node that is Debian 12's own (18.x), so that the tests
# run what a user's Debian runs even where a newer node comes first on the
# PATH. Where the PATH's node is already 18.x, prints it. Otherwise fetches
# Debian's nodejs and libnode108 of the 18.x version with apt-get download,
# unpacks them into FOLDER and prints a small launcher there. Debian's node
# loads some of its own modules from node-acorn, node-cjs-module-lexer and
# node-undici, which tools/install_deps.sh installs beside any node.
# Exits 1, saying why on standard error, when there is no such node to have.
#
#   bash tools/debian_node.sh FOLDER
set -euo pipefail
folder=${1:?usage: bash tools/debian_node.sh FOLDER}

if command -v node >/dev/null 2>&1 && [ "$(node -p 'process.versions.node.split(".")[0]')" = 18 ]; then
  command -v node
  exit 0
fi

launcher="$folder/node"
if [ -x "$launcher" ] && "$launcher" -e '' >/dev/null 2>&1; then
  echo "$(cd "$folder" && pwd)/node"
  exit 0
fi

version=$(apt-cache madison nodejs 2>/dev/null | awk '$3 ~ /^18\./ { print $3; exit }')
if [ -z "$version" ]; then
  echo "debian_node: apt knows no nodejs 18.x (run apt-get update?)" >&2
  exit 1
fi
rm -rf "$folder"
mkdir -p "$folder/debs"
# apt-get download writes into the current folder; as root it warns that its
# sandbox user cannot write there, which is harmless.
if ! (cd "$folder/debs" && apt-get download "nodejs=$version" "libnode108=$version" >/dev/null 2>&1); then
  echo "debian_node: apt-get download of nodejs and libnode108 $version failed" >&2
  exit 1
fi
for deb in "$folder"/debs/*.deb; do
  dpkg -x "$deb" "$folder/root"
done
root=$(cd "$folder/root" && pwd)
library=$(dirname "$(find "$root/usr/lib" -name 'libnode.so.108' | head -n 1)")
cat >"$launcher" <<EOF
#!/bin/sh
# Debian 12's node $version, unpacked by tools/debian_node.sh.
LD_LIBRARY_PATH="$library\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}" exec "$root/usr/bin/node" "\$@"
EOF
chmod +x "$launcher"
if ! "$launcher" -e '' >/dev/null 2>&1; then
  echo "debian_node: the unpacked node $version does not start (are node-acorn, node-cjs-module-lexer and node-undici installed?)" >&2
  exit 1
fi
echo "$(cd "$folder" && pwd)/node"
