// Chooses how the page reaches an engine: quorna-board's server when the page
// came from one, otherwise Quorna itself in a Web Worker, where the page was
// built with it.
"use strict";

import { ServerLink } from "./link_server.js";

export async function openLink() {
  const server = new ServerLink();
  try {
    const answer = await server.request("GET", "/api/engines", null);
    if (answer.status === 200 && answer.body && Array.isArray(answer.body.engines)) return server;
  } catch (e) {
    // no server behind this page
  }
  try {
    const { WorkerLink } = await import("./link_worker.js");
    return new WorkerLink();
  } catch (e) {
    return null;
  }
}

// The answer's body, or an Error carrying the server's own words.
export async function ask(link, method, path, body) {
  const answer = await link.request(method, path, body === undefined ? null : body);
  if (answer.status >= 200 && answer.status < 300) return answer.body;
  const error = new Error(answer.body && answer.body.error ? answer.body.error : "HTTP " + answer.status);
  error.status = answer.status;
  throw error;
}
