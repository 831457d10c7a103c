// The time of one game reviewed by a quorna-analyse process, native or the
// WebAssembly build under node, through its pipes as a page's server or a
// script would use it: one line of warm-up, then the game ROUNDS times, each
// line written when the answer to the one before has come.
//
//   node tools/review_speed.mjs ROUNDS GAME_FILE COMMAND [ARG...]
//   node tools/review_speed.mjs 20 bench/review_game.txt build/quorna-analyse
//   node tools/review_speed.mjs 20 bench/review_game.txt node build-web/quorna-analyse.js
//
// Prints the median and the fastest time of one review, in milliseconds.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";

const [rounds, gameFile, command, ...args] = process.argv.slice(2);
if (!command) {
  console.error("usage: node tools/review_speed.mjs ROUNDS GAME_FILE COMMAND [ARG...]");
  process.exit(2);
}
const game = readFileSync(gameFile, "utf8").split("\n")[0];
const child = spawn(command, [...args, "--review"], { stdio: ["pipe", "pipe", "inherit"] });

let pending = "";
let waiting = null;
child.stdout.setEncoding("utf8");
child.stdout.on("data", (text) => {
  pending += text;
  const end = pending.indexOf("\n");
  if (end >= 0 && waiting) {
    const line = pending.slice(0, end);
    pending = pending.slice(end + 1);
    const resolve = waiting;
    waiting = null;
    resolve(line);
  }
});

function ask(line) {
  return new Promise((resolve) => {
    waiting = resolve;
    child.stdin.write(line + "\n");
  });
}

const first = JSON.parse(await ask(game));
if (!Array.isArray(first.plies)) throw new Error("no review: " + JSON.stringify(first));
const times = [];
for (let i = 0; i < Number(rounds); ++i) {
  const start = process.hrtime.bigint();
  await ask(game);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
child.stdin.end();
times.sort((a, b) => a - b);
console.log(`${first.plies.length} moves: median ${times[times.length >> 1].toFixed(2)} ms, ` +
            `fastest ${times[0].toFixed(2)} ms over ${rounds} reviews`);
