// A line pipe (board/web/pipe.js) to a child process under node: its standard
// input and output, line by line, and on its end the reason a relay would give.
import { spawn } from "node:child_process";
import { constants } from "node:os";
import { createInterface } from "node:readline";
import { Pipe } from "../../board/web/pipe.js";

const GRACE_MS = 1000;
const SIGNALS = Object.fromEntries(Object.entries(constants.signals).map(([name, n]) => [name, n]));

export class ChildPipe extends Pipe {
  constructor(argv) {
    super();
    this.child = spawn(argv[0], argv.slice(1), { stdio: ["pipe", "pipe", "inherit"] });
    this.child.stdin.on("error", () => {});   // a program gone: its end is reported by exit
    const lines = createInterface({ input: this.child.stdout, crlfDelay: Infinity });
    lines.on("line", (line) => this.heard(line));
    const output = new Promise((resolve) => lines.on("close", resolve));
    this.child.on("error", (error) => this.ended("could not be started: " + error.message));
    this.child.on("exit", async (code, signal) => {
      await output;   // every line written before the end is heard first
      this.ended(code !== null ? "exited with status " + code : "killed by signal " + SIGNALS[signal]);
    });
  }

  send(line) {
    if (this.open) this.child.stdin.write(line + "\n");
  }

  close() {
    if (!this.open) return;
    this.shut();
    this.child.stdin.end();
    setTimeout(() => this.child.kill("SIGKILL"), GRACE_MS).unref();
  }
}
