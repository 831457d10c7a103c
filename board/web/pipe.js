// An engine is a line pipe: a program that reads lines and writes lines, run
// somewhere (a Web Worker, a process behind the server's relay, a child
// process under node). A transport makes a Pipe, and the manager talks over it
// without knowing which one it is:
//
//   pipe.send(line)          a line to the program, without its line feed
//   pipe.close()             the program's input ends; no more lines are heard
//   pipe.onLine = (line) =>  each line the program writes, as soon as it does
//   pipe.onClose = (why) =>  once, when the program is gone: why is a short
//                            text ("exited with status 0", "killed by signal 9"...)
//
// A transport calls heard(line) and ended(why); lines heard before onLine is
// set wait for it, so that a handler set just after opening misses nothing.
"use strict";

export class Pipe {
  constructor() {
    this.open = true;
    this.why = null;
    this.waiting = [];
    this.lineHandler = null;
    this.closeHandler = null;
  }

  set onLine(handler) {
    this.lineHandler = handler;
    const waiting = this.waiting;
    this.waiting = [];
    for (const line of waiting) handler(line);
  }

  set onClose(handler) {
    this.closeHandler = handler;
    if (!this.open && this.why !== null && handler) handler(this.why);
  }

  heard(line) {
    if (!this.open) return;
    if (this.lineHandler) this.lineHandler(line);
    else this.waiting.push(line);
  }

  ended(why) {
    if (!this.open) return;
    this.open = false;
    this.why = why;
    if (this.closeHandler) this.closeHandler(why);
  }

  // The manager's own end of the pipe: nothing more is heard from it.
  shut() {
    this.open = false;
    this.lineHandler = this.closeHandler = null;
    this.waiting = [];
  }

  send() { throw new Error("a transport sends lines"); }

  close() { throw new Error("a transport closes its pipe"); }
}
