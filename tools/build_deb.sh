#!/usr/bin/env bash
# Builds the Debian package of Quorna on a Debian machine:
#   bash tools/build_deb.sh [BUILD_DIR]     (default: build)
# configures and builds BUILD_DIR by the release preset of CMakePresets.json,
# runs `cpack -G DEB` there and prints the path of the package, which lands in
# BUILD_DIR/package/ as quorna_VERSION_ARCH.deb (VERSION ends in +dirty when the
# tree has uncommitted changes). Everything else goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}

# CPack finds the package's library dependencies with Debian's dpkg-shlibdeps
# (in dpkg-dev) and file; a bare machine has neither. The board's page ships
# with its compressed copies, which python3 and brotli make.
for tool in cmake g++ cpack dpkg-shlibdeps file python3 brotli; do
  command -v "$tool" >/dev/null ||
    { echo "build_deb: no $tool here: run 'bash tools/install_deps.sh --deb' (or apt-get install cmake g++ dpkg-dev file python3 brotli)" >&2; exit 1; }
done

# The board as a static site (/usr/share/quorna/web) comes with the package
# when emscripten is here to build it; without it the package has the rest.
web=()
if command -v emcc >/dev/null; then
  bash tools/build_web.sh build-web >&2
  web=(-DQUORNA_WEB_BUILD="$PWD/build-web")
else
  echo "build_deb: no emscripten, so the package is made without the web site (bash tools/install_deps.sh installs it)" >&2
fi
cmake --preset release -B "$dir" "${web[@]}" >&2
cmake --build "$dir" -j 2 >&2
out=$(realpath -m "$dir/package")
rm -rf "$out"
cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$out" >&2
rm -rf "$out/_CPack_Packages"
ls "$dir"/package/quorna_*.deb
