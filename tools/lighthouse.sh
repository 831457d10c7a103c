#!/usr/bin/env bash
# Lighthouse's mobile audit of the board as a phone sees it on its first
# visit: a phone-sized screen, the CPU slowed 4 times and a slow 4G network
# (Lighthouse's own mobile settings), in Debian's Chromium.
#   bash tools/lighthouse.sh [WEB_BUILD] [OUT]     the static site
#   bash tools/lighthouse.sh --board [OUT]         the page served by quorna-board
# WEB_BUILD is a folder made by tools/build_web.sh (default build-web), its site
# served by nginx with its precompressed copies (tools/static_host.py); the
# board is the relay of this tree with build/'s engine and analyser. The report
# goes to OUT (default build/lighthouse) as report.report.json and report.report.html
# (Lighthouse names them so when it writes two), and the
# scores and timings are printed. Lighthouse comes from the npm registry into
# OUT on the first run; it is a measuring tool, never shipped.
set -euo pipefail
cd "$(dirname "$0")/.."
board=false
if [ "${1:-}" = --board ]; then
  board=true
  shift
  [ -x build/pbrain-quorna ] && [ -x build/quorna-analyse ] ||
    { echo "lighthouse: build/pbrain-quorna and build/quorna-analyse are missing; build the release preset" >&2; exit 1; }
else
  web=${1:-build-web}
  [ -f "$web/site/index.html" ] || { echo "lighthouse: $web/site is missing; run tools/build_web.sh" >&2; exit 1; }
  shift || true
fi
out=${1:-build/lighthouse}
version=12.8.2
mkdir -p "$out"
out=$(cd "$out" && pwd)
cli="$out/node_modules/lighthouse/cli/index.js"
if [ ! -f "$cli" ] || ! grep -q "\"version\": \"$version\"" "$out/node_modules/lighthouse/package.json"; then
  npm install --no-audit --no-fund --prefix "$out" "lighthouse@$version" >&2
fi

# The site as a static host that compresses serves it (HTTP/1.1, connections
# kept), or the relay, on a free port of this machine only.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if $board; then
  sh board/quorna-board --port "$port" --engine Quorna=build/pbrain-quorna --analyse build/quorna-analyse \
    > "$out/server.log" 2>&1 &
else
  /usr/bin/python3 tools/static_host.py "$web/site" "$port" > "$out/server.log" 2>&1 &
fi
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  /usr/bin/python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done

CHROME_PATH=${CHROME_PATH:-/usr/bin/chromium} node "$cli" "http://127.0.0.1:$port/" \
  --chrome-flags="--headless --no-sandbox" --form-factor=mobile \
  --only-categories=performance,accessibility,best-practices \
  --output=json --output=html --output-path="$out/report" --quiet

node -e '
const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const score = (id) => Math.round(r.categories[id].score * 100);
const ms = (id) => r.audits[id] ? Math.round(r.audits[id].numericValue) + " ms" : "n/a";
console.log("performance " + score("performance") + ", accessibility " + score("accessibility") +
  ", best practices " + score("best-practices"));
for (const [id, name] of [["first-contentful-paint", "first contentful paint"],
  ["largest-contentful-paint", "largest contentful paint"], ["interactive", "time to interactive"],
  ["total-blocking-time", "total blocking time"], ["speed-index", "speed index"]]) console.log(name + ": " + ms(id));
console.log("cumulative layout shift: " + r.audits["cumulative-layout-shift"].numericValue.toFixed(3));
for (const cat of ["performance", "accessibility", "best-practices"]) {
  for (const ref of r.categories[cat].auditRefs) {
    const a = r.audits[ref.id];
    if (ref.weight > 0 && a.score !== null && a.score < 1) console.log("  below full marks (" + cat + "): " + a.id + " " + a.score);
  }
}' "$out/report.report.json"
