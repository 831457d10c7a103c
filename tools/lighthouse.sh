#!/usr/bin/env bash
# Lighthouse's mobile audit of the board as a static site, as a phone sees it
# on its first visit: a phone-sized screen, the CPU slowed 4 times and a slow
# 4G network (Lighthouse's own mobile settings), in Debian's Chromium.
#   bash tools/lighthouse.sh [WEB_BUILD] [OUT]
# WEB_BUILD is a folder made by tools/build_web.sh (default build-web); the
# report goes to OUT (default build/lighthouse) as report.json and report.html,
# and the scores and timings are printed. Lighthouse comes from the npm
# registry into OUT on the first run; it is a measuring tool, never shipped.
set -euo pipefail
cd "$(dirname "$0")/.."
web=${1:-build-web}
out=${2:-build/lighthouse}
version=12.8.2
[ -f "$web/site/index.html" ] || { echo "lighthouse: $web/site is missing; run tools/build_web.sh" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
cli="$out/node_modules/lighthouse/cli/index.js"
if [ ! -f "$cli" ] || ! grep -q "\"version\": \"$version\"" "$out/node_modules/lighthouse/package.json"; then
  npm install --no-audit --no-fund --prefix "$out" "lighthouse@$version" >&2
fi

# The site served as a static host would (HTTP/1.1, connections kept), on a
# free port of this machine only.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server --protocol HTTP/1.1 --bind 127.0.0.1 --directory "$web/site" "$port" > "$out/server.log" 2>&1 &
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
