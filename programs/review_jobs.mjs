// The archive tool's work spread out: games reviewed by several analysers at
// once, an archive's games shared among machines by a stable rule, and the
// progress of a run said on standard error, to a terminal or to a log.
import crypto from "node:crypto";
import os from "node:os";

// The machine's cores (node 18 has only os.cpus()).
export function defaultJobs() {
  return typeof os.availableParallelism === "function" ? os.availableParallelism() : Math.max(1, os.cpus().length);
}

// A whole number of at least 1 from an option's text, or null.
export function wholeNumber(text) {
  return /^[1-9][0-9]{0,5}$/.test(text) ? Number(text) : null;
}

// "K/N" as {index: K, count: N}, 1 <= K <= N; null when it is not that.
export function parseShard(text) {
  const m = /^([0-9]+)\/([0-9]+)$/.exec(text);
  if (!m) return null;
  const [index, count] = [wholeNumber(m[1]), wholeNumber(m[2])];
  return index !== null && count !== null && index <= count ? { index, count } : null;
}

// The shard (1 to count) a game belongs to, from its identity alone: the first
// four bytes of the SHA-256 of its key, modulo count. A game keeps its shard
// whatever else the archive holds and whichever machine asks.
export function shardOf(key, count) {
  return (crypto.createHash("sha256").update(key).digest().readUInt32BE(0) % count) + 1;
}

// Up to size workers, each made when a task first finds none idle, so that a
// small archive starts few analysers. Tasks start in the order they came.
export class Pool {
  constructor(size, make) {
    this.size = size;
    this.make = make;
    this.workers = [];
    this.idle = [];
    this.waiting = [];
  }

  async run(task) {
    const worker = await this.take();
    try {
      return await task(worker);
    } finally {
      const next = this.waiting.shift();
      if (next) next(worker);
      else this.idle.push(worker);
    }
  }

  take() {
    if (this.idle.length) return Promise.resolve(this.idle.pop());
    if (this.workers.length < this.size) {
      const worker = this.make();
      this.workers.push(worker);
      return Promise.resolve(worker);
    }
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  // Every worker made, for closing them.
  all() {
    return this.workers;
  }
}

// "40 s", "6 min", "2.3 h": a time left, rounded as a person reads one.
export function duration(seconds) {
  if (seconds < 90) return Math.max(1, Math.round(seconds)) + " s";
  if (seconds < 90 * 60) return Math.round(seconds / 60) + " min";
  return (seconds / 3600).toFixed(1) + " h";
}

// "12 of 112 games reviewed, 2.4 a second, about 41 s left": done counts the
// games finished (those kept from an earlier run among them); the rate and
// the time left come from the games this run reviewed itself.
export function progressWords({ done, total, reviewed, seconds }) {
  const words = [done + " of " + total + " games reviewed"];
  if (reviewed > 0 && seconds > 0) {
    const rate = reviewed / seconds;
    words.push(rate >= 1 ? rate.toFixed(1) + " a second" : (rate * 60).toFixed(1) + " a minute");
    if (done < total) words.push("about " + duration((total - done) / rate) + " left");
  }
  return words.join(", ");
}

// The progress of a run on standard error: on a terminal, one line redrawn in
// place (what is being finished, and the counts); anywhere else (a log, a
// scheduler's output file, a pipe) a line of its own at most every `every`
// seconds, none when every is 0. Lines the run tells go through told, so that
// the terminal's line never runs into them.
export class Progress {
  constructor({ stream, total, every, label = "quorna_review" }) {
    this.stream = stream;
    this.terminal = Boolean(stream.isTTY);
    this.total = total;
    this.label = label;
    this.done = 0;
    this.reviewed = 0;
    this.what = "";
    this.started = performance.now();
    this.timer = null;
    if (!this.terminal && every > 0 && total > 0) {
      this.timer = setInterval(() => this.stream.write(this.label + ": " + this.words() + "\n"), every * 1000);
      this.timer.unref();
    }
  }

  words() {
    return progressWords({ done: this.done, total: this.total, reviewed: this.reviewed, seconds: (performance.now() - this.started) / 1000 });
  }

  // A game finished; reviewed: by this run (not kept from an earlier one).
  finished(reviewed) {
    this.done++;
    if (reviewed) this.reviewed++;
    this.draw();
  }

  // What the run waits on now, for the terminal's line.
  at(what) {
    this.what = what;
    this.draw();
  }

  draw() {
    if (this.terminal) this.stream.write("\r\x1b[K" + (this.what ? this.what + "; " : "") + this.words());
  }

  told(text) {
    if (this.terminal) this.stream.write("\r\x1b[K");
    this.stream.write(text + "\n");
    this.draw();
  }

  end() {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    if (this.terminal) this.stream.write("\r\x1b[K");
    this.terminal = false;
  }
}
