// Pipes through quorna-board's relay: one WebSocket per program, every text
// message one line each way. The relay ends the socket with a code and a
// reason when the program ends (4000 "exited with status 0"...), which the
// pipe passes on as its reason.
"use strict";

import { Pipe } from "./pipe.js";

export class SocketPipe extends Pipe {
  // path: /api/engines/NAME or /api/analyse on the page's own server;
  // makeSocket: for tests, a function of the URL giving a WebSocket-like object.
  constructor(path, { base = globalThis.location, makeSocket = (url) => new WebSocket(url) } = {}) {
    super();
    const url = new URL(path, base);
    url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
    this.socket = makeSocket(url.href);
    this.queued = [];
    this.socket.onopen = () => {
      for (const line of this.queued) this.socket.send(line);
      this.queued = [];
    };
    this.socket.onmessage = (event) => {
      if (typeof event.data === "string") this.heard(event.data);
    };
    // A socket that fails also closes; the close carries the reason.
    this.socket.onerror = () => {};
    this.socket.onclose = (event) => this.ended(closeReason(event));
  }

  send(line) {
    if (!this.open) return;
    if (this.socket.readyState === 0) this.queued.push(line);
    else if (this.socket.readyState === 1) this.socket.send(line);
  }

  close() {
    if (!this.open) return;
    this.shut();
    this.socket.close(1000);
  }
}

// The relay's reason when it gave one, else what the code means.
function closeReason(event) {
  if (event.reason) return event.reason;
  // A browser tells a refused upgrade (404, 403) and a dropped connection alike.
  if (event.code === 1006) return "the server refused or lost the connection";
  if (event.code === 1001) return "the server is stopping";
  return "the connection closed (code " + event.code + ")";
}
