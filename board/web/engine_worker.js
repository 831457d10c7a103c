// Quorna in a Web Worker: the engine's library compiled to WebAssembly
// (quorna-engine.wasm beside this file, or its bytes handed over by a page
// that embeds it). Each "process" is an instance of its own, the engine's
// globals fresh as in a newly started pbrain-quorna; the page never blocks
// while one thinks.
//
// Messages in, each answered with the same id:
//   {id, op: "init", wasm?: ArrayBuffer}   compile the module (its bytes when embedded)
//   {id, op: "spawn"}                      -> {id, handle}: a new engine
//   {id, op: "send", handle, text}         -> {id, text, ms}: protocol lines in, the replies out
//   {id, op: "end", handle}                the engine is gone
//   {id, op: "analyse", line, explain}     -> {id, text, ms}: quorna-analyse's answer line
//                                             (with explain, as quorna-analyse --explain)
// ms is the engine's own time for the call. A failure answers {id, error}.
"use strict";

let compiled = null;
const engines = new Map();
let nextHandle = 1;
let analyser = null;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

async function init(wasm) {
  if (!wasm) {
    const response = await fetch(new URL("quorna-engine.wasm", self.location.href));
    if (!response.ok) throw new Error("quorna-engine.wasm: HTTP " + response.status);
    wasm = await response.arrayBuffer();
  }
  compiled = await WebAssembly.compile(wasm);
}

// A fresh instance. The module is built without emscripten's JavaScript
// runtime: it imports only the system calls of its C library, which the
// engine's library never needs once started (its output goes to strings), so
// they answer as an empty, quiet system would.
async function instance() {
  let memory = null;
  const view = () => new DataView(memory.buffer);
  const system = {
    proc_exit(code) { throw new Error("the engine exited with status " + code); },
    fd_seek() { return 70; },     // ESPIPE: no file to seek
    fd_read(fd, iovs, count, read) { view().setUint32(read, 0, true); return 0; },
    fd_write(fd, iovs, count, written) {
      let bytes = 0;
      for (let i = 0; i < count; i++) bytes += view().getUint32(iovs + 8 * i + 4, true);
      view().setUint32(written, bytes, true);
      return 0;
    },
    fd_close() { return 0; },
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return 0;
    },
    environ_get() { return 0; },
  };
  const made = await WebAssembly.instantiate(compiled, {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: system,
  });
  const engine = made.exports;
  memory = engine.memory;
  engine._initialize();
  // A C string in (and any further arguments), the C string that the call returns out.
  const call = (fn, text, ...rest) => {
    const bytes = encoder.encode(text);
    const at = engine.malloc(bytes.length + 1);
    const heap = new Uint8Array(memory.buffer);
    heap.set(bytes, at);
    heap[at + bytes.length] = 0;
    const started = performance.now();
    const answer = fn(at, ...rest);
    const ms = performance.now() - started;
    engine.free(at);
    const after = new Uint8Array(memory.buffer);
    const end = after.indexOf(0, answer);
    return { text: decoder.decode(after.subarray(answer, end)), ms };
  };
  return {
    protocol: (text) => call(engine.quorna_protocol, text),
    analyse: (line, explain) => call(engine.quorna_analyse, line, explain ? 1 : 0),
  };
}

async function handle(message) {
  switch (message.op) {
    case "init":
      await init(message.wasm);
      return {};
    case "spawn": {
      const handle = nextHandle++;
      engines.set(handle, await instance());
      return { handle };
    }
    case "send": {
      const engine = engines.get(message.handle);
      if (!engine) throw new Error("engine closed its input");
      return engine.protocol(message.text);
    }
    case "end":
      engines.delete(message.handle);
      return {};
    case "analyse":
      if (!analyser) analyser = await instance();
      return analyser.analyse(message.line, message.explain);
    default:
      throw new Error("unknown op " + message.op);
  }
}

// One message at a time, in order of arrival, as one engine process would.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  queue = queue.then(() => handle(message)).then(
    (answer) => self.postMessage(Object.assign({ id: message.id }, answer)),
    (error) => self.postMessage({ id: message.id, error: String(error && error.message || error) }));
};
