// Quorna in a Web Worker: the engine's library compiled to WebAssembly
// (quorna-engine.js and .wasm beside this file, or both already in this
// worker's source when the page embeds them). Each "process" is an instance of
// its own with the engine's globals fresh, as a newly started pbrain-quorna;
// the page never blocks while one thinks.
//
// Messages in, each answered with the same id:
//   {id, op: "init", wasm?: ArrayBuffer}   load the module (the bytes when embedded)
//   {id, op: "spawn"}                      -> {id, handle}: a new engine
//   {id, op: "send", handle, text}         -> {id, text}: protocol lines in, the replies out
//   {id, op: "end", handle}                the engine is gone
//   {id, op: "analyse", line}              -> {id, text}: quorna-analyse's answer line
// A failure answers {id, error}.
/* global QuornaEngine, importScripts */
"use strict";

let compiled = null;      // the WebAssembly.Module, compiled once
let wasmBytes = null;
const engines = new Map();
let nextHandle = 1;
let analyser = null;

async function init(wasm) {
  if (typeof QuornaEngine === "undefined") importScripts("quorna-engine.js");
  if (wasm) {
    wasmBytes = wasm;
  } else {
    const response = await fetch(new URL("quorna-engine.wasm", self.location.href));
    if (!response.ok) throw new Error("quorna-engine.wasm: HTTP " + response.status);
    wasmBytes = await response.arrayBuffer();
  }
  compiled = await WebAssembly.compile(wasmBytes);
}

// A fresh instance of the compiled module: its own memory, its own globals.
async function instance() {
  const module = await QuornaEngine({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiled, imports).then((made) => done(made, compiled));
      return {};
    },
    print() {},
    printErr() {},
  });
  return {
    protocol: (text) => module.ccall("quorna_protocol", "string", ["string"], [text]),
    analyse: (line) => module.ccall("quorna_analyse", "string", ["string"], [line]),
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
      return { text: engine.protocol(message.text) };
    }
    case "end":
      engines.delete(message.handle);
      return {};
    case "analyse":
      if (!analyser) analyser = await instance();
      return { text: analyser.analyse(message.line) };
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
