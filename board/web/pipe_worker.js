// Pipes to Quorna in a Web Worker (engine_worker.js): pbrain-quorna and
// quorna-analyse compiled to WebAssembly; a worker runs the pipes it is given one message at a time.
"use strict";

import { Pipe } from "./pipe.js";

function defaultWorker(module) {
  const embedded = globalThis.QuornaEmbedded;
  if (embedded) {
    // One file opened from disk: the worker's source and the module's bytes are in the page.
    const url = URL.createObjectURL(new Blob([embedded.worker], { type: "text/javascript" }));
    return { worker: new Worker(url), wasm: embedded.wasm(), module };
  }
  return { worker: new Worker(new URL("./engine_worker.js", import.meta.url)), wasm: null, module };
}

class WorkerPipe extends Pipe {
  constructor(host, id) {
    super();
    this.host = host;
    this.id = id;
  }

  send(line) {
    if (this.open) this.host.worker.postMessage({ op: "line", pipe: this.id, line });
  }

  close() {
    if (!this.open) return;
    this.shut();
    this.host.pipes.delete(this.id);
    this.host.worker.postMessage({ op: "close", pipe: this.id });
  }
}

export class WorkerHost {
  // options.worker / options.wasm: a worker of one's own (tests); by default
  // engine_worker.js beside this module, or the page's embedded copy.
  // options.module: the module's file beside it where nothing is embedded
  // (quorna-play.wasm for a worker that only plays; by default quorna-engine.wasm).
  constructor(options = {}) {
    const made = options.worker ? { worker: options.worker, wasm: options.wasm || null, module: options.module }
      : defaultWorker(options.module);
    this.worker = made.worker;
    this.pipes = new Map();
    this.next = 1;
    this.failed = null;
    this.worker.onmessage = (event) => this.heard(event.data);
    this.worker.onerror = (event) => {
      this.fail("the engine's worker failed: " + (event.message || "unknown error"));
      if (event.preventDefault) event.preventDefault();
    };
    this.worker.postMessage({ op: "init", wasm: made.wasm, module: made.module }, made.wasm ? [made.wasm] : []);
  }

  heard(message) {
    if (message.failed) return this.fail(message.failed);
    const pipe = this.pipes.get(message.pipe);
    if (!pipe) return;
    if (message.closed !== undefined) {
      this.pipes.delete(message.pipe);
      pipe.ended(message.closed);
    } else pipe.heard(message.line);
  }

  fail(why) {
    this.failed = why;
    for (const pipe of this.pipes.values()) pipe.ended(why);
    this.pipes.clear();
  }

  // program: "engine" (pbrain-quorna), "analyse" (quorna-analyse --explain)
  // or "review" (quorna-analyse --review).
  open(program) {
    const pipe = new WorkerPipe(this, this.next++);
    if (this.failed) {
      pipe.ended(this.failed);
      return pipe;
    }
    this.pipes.set(pipe.id, pipe);
    this.worker.postMessage({ op: "open", pipe: pipe.id, program });
    return pipe;
  }
}
