// Reaches the engines through quorna-board's HTTP server, the page's origin.
"use strict";

export class ServerLink {
  constructor() {
    this.kind = "server";
  }

  // method and path are the server's own (GET /api/engines, POST /api/games...);
  // body is a plain object or null. Gives {status, body}: the parsed JSON, or
  // the text of an export. Throws only when the server cannot be reached.
  async request(method, path, body) {
    const init = { method, headers: {} };
    if (body !== null && body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    let response;
    try {
      response = await fetch(path, init);
    } catch (e) {
      throw new Error("the server does not answer (" + e.message + ")");
    }
    const type = response.headers.get("Content-Type") || "";
    const data = type.startsWith("application/json") ? await response.json() : await response.text();
    return { status: response.status, body: data };
  }
}
