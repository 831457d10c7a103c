// Where the page's engines run: behind quorna-board's relay when the page came
// from it (GET /api/engines says "server": true), else Quorna itself in a Web
// Worker, where the page was built with it. Either way an engine is a line
// pipe (pipe.js) opened by name, and so is quorna-analyse.
"use strict";

import { SocketPipe } from "./pipe_socket.js";

// Quorna's own engine, which plays 20 by 20 only.
export const WORKER_ENGINE = "Quorna";

// The relay's engines when quorna-board serves the page, else null.
async function relayEngines() {
  // The web build marks its pages: no server to ask, and asking would leave
  // a failed request in the browser's console.
  if (document.querySelector('meta[name="quorna-engines"][content="in-page"]')) return null;
  try {
    const response = await fetch("/api/engines");
    const info = response.ok ? await response.json() : null;
    if (info && info.server === true && Array.isArray(info.engines)) {
      return {
        server: true, engines: info.engines, analyse: info.analyse === true,
        open: async (name) => new SocketPipe("/api/engines/" + encodeURIComponent(name)),
        openAnalyse: async () => new SocketPipe("/api/analyse"),
        openReview: async () => new SocketPipe("/api/review"),
      };
    }
  } catch (e) {
    // no server behind this page (a static host, a file, offline)
  }
  return null;
}

// {server, engines: [names], analyse: bool, open(name) -> pipe, openAnalyse()
// -> pipe to quorna-analyse --explain, openReview() -> pipe to
// quorna-analyse --review}, or null.
export async function findEngines() {
  const relay = await relayEngines();
  if (relay) return relay;
  try {
    const { WorkerHost } = await import("./pipe_worker.js");
    // A worker runs its messages one at a time, so each kind of program has
    // its own: a review that searches for half a minute, or the view's
    // analysis, never holds up the engine's move. The engine's is made at
    // once, so that its first reply is quick, and loads the engine alone
    // (quorna-play.wasm); the others, with the analysis, when first asked for.
    const hosts = new Map();
    const host = (kind) => {
      if (!hosts.has(kind)) hosts.set(kind, new WorkerHost(kind === "engine" ? { module: "quorna-play.wasm" } : {}));
      return hosts.get(kind);
    };
    host("engine");
    return {
      server: false, engines: [WORKER_ENGINE], analyse: true,
      open: async (name) => {
        if (name !== WORKER_ENGINE) throw new Error("only " + WORKER_ENGINE + " plays in this page, not " + name);
        return host("engine").open("engine");
      },
      openAnalyse: async () => host("analyse").open("analyse"),
      openReview: async () => host("review").open("review"),
    };
  } catch (e) {
    return null;
  }
}
