// Quorna in a Web Worker: the engine's library compiled to WebAssembly
// (beside this file quorna-engine.wasm, the engine and the analysis, or
// quorna-play.wasm, the engine alone; or its bytes handed over by a page
// that embeds it), run as line pipes. Each pipe is an instance of its own, its
// globals fresh as in a newly started program: "engine" is pbrain-quorna,
// "analyse" is quorna-analyse --explain, "review" is quorna-analyse --review. The page never blocks while one thinks.
//
// Messages in:
//   {op: "init", wasm?: ArrayBuffer, module?}  compile the module (its bytes when
//                                             embedded, else the file module names)
//   {op: "open", pipe, program}               a new program on pipe (a number)
//   {op: "line", pipe, line}                  a line to its input
//   {op: "close", pipe}                       its input ends; it is gone
// Messages out:
//   {pipe, line}                              a line the program wrote
//   {pipe, closed: why}                       the program ended ("exited with status 0"...)
//   {failed: why}                             the module could not be made: every pipe is gone
"use strict";

let compiled = null;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

async function init(wasm, module = "quorna-engine.wasm") {
  if (!wasm) {
    const response = await fetch(new URL(module, self.location.href));
    if (!response.ok) throw new Error(module + ": HTTP " + response.status);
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
    proc_exit(code) { throw new Error("exited with status " + code); },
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
    // mode: 1 as quorna-analyse --explain, 2 as --review.
    analyse: (line, mode) => call(engine.quorna_analyse, line, mode),
  };
}

// The engine reads whole commands: a BOARD block goes in at its DONE.
function engineProgram(made) {
  let block = null;
  return (line) => {
    const word = line.trim().toUpperCase();
    if (block !== null) {
      block.push(line);
      if (word !== "DONE") return { out: "" };
      const text = block.join("\n") + "\n";
      block = null;
      return { out: made.protocol(text).text };
    }
    if (word === "BOARD") {
      block = [line];
      return { out: "" };
    }
    return { out: made.protocol(line + "\n").text, ended: word === "END" };
  };
}

const ANALYSE_MODE = { analyse: 1, review: 2 };

function analyseProgram(made, mode) {
  return (line) => ({ out: made.analyse(line, mode).text + "\n" });
}

const pipes = new Map();
let failed = null;

async function handle(message) {
  switch (message.op) {
    case "init":
      try {
        await init(message.wasm, message.module);
      } catch (error) {
        failed = "the engine could not be loaded: " + String(error && error.message || error);
        self.postMessage({ failed });
      }
      return;
    case "open": {
      if (failed) return self.postMessage({ pipe: message.pipe, closed: failed });
      const made = await instance();
      const mode = ANALYSE_MODE[message.program];
      pipes.set(message.pipe, mode ? analyseProgram(made, mode) : engineProgram(made));
      return;
    }
    case "line": {
      const program = pipes.get(message.pipe);
      if (!program) return;
      let answer;
      try {
        answer = program(message.line);
      } catch (error) {
        pipes.delete(message.pipe);
        return self.postMessage({ pipe: message.pipe, closed: String(error && error.message || error) });
      }
      for (const line of answer.out.split("\n").slice(0, -1)) self.postMessage({ pipe: message.pipe, line });
      if (answer.ended) {
        pipes.delete(message.pipe);
        self.postMessage({ pipe: message.pipe, closed: "exited with status 0" });
      }
      return;
    }
    case "close":
      pipes.delete(message.pipe);
      return;
    default:
      throw new Error("unknown op " + message.op);
  }
}

// One message at a time, in order of arrival, as one engine process would.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  queue = queue.then(() => handle(message)).catch((error) => {
    if (message.pipe !== undefined) self.postMessage({ pipe: message.pipe, closed: String(error && error.message || error) });
  });
};
