// The page's way to Quorna without a server: the board server's routes
// answered here, with Quorna compiled to WebAssembly in a Web Worker
// (engine_worker.js). Every answer has the JSON shape, status and message that
// quorna-board gives, so that the page cannot tell the two links apart except
// by GET /api/engines, which names Quorna alone and says "server": false.
//
// Engines are driven as the server drives its processes: a fresh engine for
// every rebuilt position (START, BOARD or BEGIN), TURN while it knows the game,
// every line that passes logged with the game.

const SIZE = 20;
const EMPTY = 0;
const BLACK = 1;
const WHITE = 2;
const DIRECTIONS = [[1, 0], [0, 1], [1, 1], [1, -1]];
const COLOUR_NAME = { [BLACK]: "Black", [WHITE]: "White" };
const ENGINE = "Quorna";
const MAX_GAMES = 8;
const LOG_LINES = 4000;
const MOVE_SECONDS = 10;
const PSQ_HEADER = "Piskvorky 20x20, 11:11, 0";

class UserError extends Error {
  constructor(message, status = 400) {
    super(message);
    this.status = status;
  }
}

class ProtocolFault extends Error {}

// ---------------------------------------------------------------- game records

class Board {
  constructor() {
    this.cells = Array.from({ length: SIZE }, () => new Array(SIZE).fill(EMPTY));
    this.count = 0;
  }

  put(x, y, colour) {
    this.cells[x][y] = colour;
    this.count += 1;
  }

  full() {
    return this.count >= SIZE * SIZE;
  }

  // The cells of the longest run of at least five through x,y, sorted, or [].
  fiveThrough(x, y) {
    const colour = this.cells[x][y];
    if (colour === EMPTY) return [];
    let best = [];
    for (const [dx, dy] of DIRECTIONS) {
      const run = [[x, y]];
      for (const sign of [1, -1]) {
        let i = x + sign * dx;
        let j = y + sign * dy;
        while (i >= 0 && i < SIZE && j >= 0 && j < SIZE && this.cells[i][j] === colour) {
          run.push([i, j]);
          i += sign * dx;
          j += sign * dy;
        }
      }
      if (run.length >= 5 && run.length > best.length) {
        best = run.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
      }
    }
    return best;
  }
}

function judge(board, x, y) {
  const five = board.fiveThrough(x, y);
  if (five.length) return { winner: board.cells[x][y], five };
  if (board.full()) return { winner: EMPTY, five: [] };
  return null;
}

function replay(moves) {
  const board = new Board();
  let result = null;
  moves.forEach(([x, y], index) => {
    const number = index + 1;
    if (result !== null) {
      throw new UserError(`move ${number} (${x},${y}) comes after the end of the game`);
    }
    if (!(x >= 0 && x < SIZE && y >= 0 && y < SIZE)) {
      throw new UserError(`move ${number} (${x},${y}) is off the board`);
    }
    if (board.cells[x][y] !== EMPTY) {
      throw new UserError(`move ${number} (${x},${y}) is on an occupied cell`);
    }
    board.put(x, y, number % 2 ? BLACK : WHITE);
    result = judge(board, x, y);
  });
  return { board, result };
}

const isDigits = (text) => /^[0-9]+$/.test(text);
// Python's repr of a short text, as the server's messages quote it.
const repr = (text) => (text.includes("'") && !text.includes('"'))
  ? '"' + text + '"' : "'" + text.replace(/\\/g, "\\\\").replace(/'/g, "\\'") + "'";

function sgfPoint(x, y) {
  return String.fromCharCode(97 + x) + String.fromCharCode(97 + y);
}

function sgfText(black, white, moves, winner) {
  const text = (value) => value.replace(/\\/g, "\\\\").replace(/]/g, "\\]");
  const result = winner === null ? "" : `RE[${{ [BLACK]: "B+", [WHITE]: "W+", [EMPTY]: "0" }[winner]}]`;
  const stones = moves.map(([x, y], i) => `;${i % 2 === 0 ? "B" : "W"}[${sgfPoint(x, y)}]`).join("");
  return `(;GM[4]FF[4]SZ[${SIZE}]PB[${text(black)}]PW[${text(white)}]${result}${stones})\n`;
}

function parseSgf(text) {
  const game = { black: "", white: "", moves: [] };
  const n = text.length;
  let i = 0;
  let line = 1;
  let depth = 0;
  let seenNode = false;
  let expect = "B";
  const fail = (message, atLine) => { throw new UserError(`SGF line ${atLine}: ${message}`); };
  const isUpper = (c) => c >= "A" && c <= "Z";
  while (i < n) {
    const ch = text[i];
    if (ch === "\n") {
      line += 1;
      i += 1;
    } else if (" \t\r\f\v".includes(ch)) {
      i += 1;
    } else if (ch === "(") {
      if (depth) fail("variations are not supported", line);
      depth += 1;
      i += 1;
    } else if (ch === ")") {
      if (!depth) fail("')' without '('", line);
      depth -= 1;
      i += 1;
      if (text.slice(i).trim()) fail("text after the end of the game", line);
      break;
    } else if (ch === ";") {
      if (!depth) fail("';' outside '(...)'", line);
      seenNode = true;
      i += 1;
    } else if (isUpper(ch)) {
      if (!seenNode) fail("property before the first ';'", line);
      const startLine = line;
      let j = i;
      while (j < n && isUpper(text[j])) j += 1;
      const ident = text.slice(i, j);
      const values = [];
      for (;;) {
        while (j < n && " \t\r\n".includes(text[j])) {
          if (text[j] === "\n") line += 1;
          j += 1;
        }
        if (j >= n || text[j] !== "[") break;
        j += 1;
        let value = "";
        for (;;) {
          if (j >= n) fail(`value of ${ident} is not closed by ']'`, startLine);
          const c = text[j];
          if (c === "\\" && j + 1 < n) {
            if (text[j + 1] === "\n") line += 1;
            value += text[j + 1];
            j += 2;
            continue;
          }
          if (c === "]") {
            j += 1;
            break;
          }
          if (c === "\n") line += 1;
          value += c;
          j += 1;
        }
        values.push(value);
      }
      if (!values.length) fail(`property ${ident} has no value`, startLine);
      i = j;
      const value = values[0];
      if (ident === "SZ" && value.trim() !== String(SIZE)) {
        fail(`board size ${value} is not ${SIZE}`, startLine);
      } else if (ident === "GM" && !["4", "1"].includes(value.trim())) {
        fail(`game type ${value} is not Gomoku (GM[4])`, startLine);
      } else if (ident === "PB") {
        game.black = value;
      } else if (ident === "PW") {
        game.white = value;
      } else if (ident === "B" || ident === "W") {
        if (ident !== expect) fail(`move ${ident}[${value}] is out of turn: ${expect} to play`, startLine);
        if (value.length !== 2 || ![...value].every((c) => c >= "a" && c < String.fromCharCode(97 + SIZE))) {
          fail(`move ${ident}[${value}] is not a cell aa..${sgfPoint(19, 19)}`, startLine);
        }
        const cell = [value.charCodeAt(0) - 97, value.charCodeAt(1) - 97];
        if (game.moves.some(([x, y]) => x === cell[0] && y === cell[1])) {
          fail(`move ${ident}[${value}] is on an occupied cell`, startLine);
        }
        game.moves.push(cell);
        expect = expect === "B" ? "W" : "B";
      }
    } else {
      fail(`unexpected character ${repr(ch)}`, line);
    }
  }
  if (depth || !seenNode) fail(seenNode ? "the game is not closed by ')'" : "no game '(;...)' found", line);
  return game;
}

function psqText(moves, black, white, times) {
  const lines = [PSQ_HEADER];
  moves.forEach(([x, y], i) => lines.push(`${x + 1},${y + 1},${times[i] || 0}`));
  lines.push(black || "-", white || "-");
  return lines.join("\n") + "\n";
}

function parsePsq(text) {
  const lines = text.split(/\r\n|\r|\n/);
  if (!lines.length || !lines[0].trim().toLowerCase().startsWith("piskvorky")) {
    throw new UserError(".psq line 1: expected the header 'Piskvorky 20x20, ...'");
  }
  const size = lines[0].trim().slice("piskvorky".length).split(",")[0].trim();
  if (!["20x20", "20"].includes(size.toLowerCase())) {
    throw new UserError(`.psq line 1: board size ${repr(size)} is not 20x20`);
  }
  const moves = [];
  const footer = [];
  lines.slice(1).forEach((raw, index) => {
    const number = index + 2;
    const stripped = raw.trim();
    if (!stripped && !footer.length) return;
    if (footer.length || !(/^[0-9]/.test(stripped) && stripped.includes(","))) {
      footer.push(stripped);
      return;
    }
    const parts = stripped.split(",").map((p) => p.trim());
    if (![2, 3].includes(parts.length) || !parts.every(isDigits)) {
      throw new UserError(`.psq line ${number}: ${repr(stripped)} is not x,y,milliseconds`);
    }
    const x = Number(parts[0]);
    const y = Number(parts[1]);
    if (!(x >= 1 && x <= SIZE && y >= 1 && y <= SIZE)) {
      throw new UserError(`.psq line ${number}: ${x},${y} is off the board (1 to ${SIZE})`);
    }
    if (moves.some(([a, b]) => a === x - 1 && b === y - 1)) {
      throw new UserError(`.psq line ${number}: ${x},${y} is on an occupied cell`);
    }
    moves.push([x - 1, y - 1]);
  });
  // The last lines of a split text may be an empty string; Python's splitlines drops it.
  const names = footer.filter((f) => f && f !== "-" && !/^-*[0-9]+$/.test(f));
  return { moves, black: names[0] || "", white: names[1] || "" };
}

function boardText(moves) {
  const toMove = moves.length % 2 === 0 ? BLACK : WHITE;
  const lines = moves.map(([x, y], i) => `${x},${y},${(i % 2 === 0 ? BLACK : WHITE) === toMove ? 1 : 2}`);
  return ["BOARD", ...lines, "DONE"].join("\n") + "\n";
}

function parseBoardLines(text) {
  const entries = [];
  text.split(/\r\n|\r|\n/).forEach((raw, index) => {
    const number = index + 1;
    const stripped = raw.trim();
    if (!stripped || ["BOARD", "DONE"].includes(stripped.toUpperCase())) return;
    const parts = stripped.split(",").map((p) => p.trim());
    if (parts.length !== 3 || !parts.every(isDigits)) {
      throw new UserError(`BOARD line ${number}: ${repr(stripped)} is not x,y,1 or x,y,2`);
    }
    const [x, y, owner] = parts.map(Number);
    if (!(x < SIZE && y < SIZE)) {
      throw new UserError(`BOARD line ${number}: ${x},${y} is off the board (0 to ${SIZE - 1})`);
    }
    if (owner !== 1 && owner !== 2) {
      throw new UserError(`BOARD line ${number}: the third number ${owner} is not 1 or 2`);
    }
    if (entries.some((e) => e[0] === x && e[1] === y)) {
      throw new UserError(`BOARD line ${number}: ${x},${y} is on an occupied cell`);
    }
    entries.push([x, y, owner, number]);
  });
  const own = entries.filter((e) => e[2] === 1);
  const other = entries.filter((e) => e[2] === 2);
  let black;
  let white;
  if (own.length === other.length) {
    [black, white] = [own, other];
  } else if (other.length === own.length + 1) {
    [black, white] = [other, own];
  } else {
    const last = entries.length ? entries[entries.length - 1][3] : 0;
    throw new UserError(`BOARD line ${last}: ${own.length} stones marked 1 and ${other.length} ` +
                        "marked 2 cannot alternate (the side to move has as many stones as the " +
                        "other, or one fewer)");
  }
  const moves = entries.map((_, i) => {
    const stone = i % 2 === 0 ? black[i >> 1] : white[i >> 1];
    return [stone[0], stone[1]];
  });
  return { moves, black: "", white: "" };
}

function parseRecord(text) {
  const start = text.replace(/^\s+/, "");
  let game;
  if (start.startsWith("(")) game = parseSgf(text);
  else if (start.toLowerCase().startsWith("piskvorky")) game = parsePsq(text);
  else if (start) game = parseBoardLines(text);
  else throw new UserError("the file is empty");
  replay(game.moves);
  return game;
}

function randomId() {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

const isInt = (v) => Number.isInteger(v);

function checkCells(moves) {
  if (!Array.isArray(moves) || moves.length > SIZE * SIZE) {
    throw new UserError(`moves must be a list of at most ${SIZE * SIZE} cells`);
  }
  for (const m of moves) {
    if (!(Array.isArray(m) && m.length === 2 && m.every(isInt))) throw new UserError("each move must be [x, y]");
  }
  return moves.map(([x, y]) => [x, y]);
}

// ---------------------------------------------------------------- games

class Game {
  constructor(mode, black, white) {
    this.id = randomId();
    this.mode = mode;
    this.seats = { [BLACK]: { engine: black, process: null, known: 0 },
                   [WHITE]: { engine: white, process: null, known: 0 } };
    this.moves = [];
    this.times = [];
    this.board = new Board();
    this.result = null;
    this.fault = null;
    this.names = { [BLACK]: black || "", [WHITE]: white || "" };
    this.log = [];
    this.logCount = 0;
    this.busy = Promise.resolve();
  }

  toMove() {
    return this.moves.length % 2 === 0 ? BLACK : WHITE;
  }

  place(x, y, ms) {
    this.board.put(x, y, this.toMove());
    this.moves.push([x, y]);
    this.times.push(ms);
    this.result = judge(this.board, x, y);
  }

  note(engine, line, direction = "note", ms = null) {
    this.log.push({ n: this.logCount, engine, dir: direction, line,
                    ms: ms === null ? null : Math.round(ms * 10) / 10 });
    if (this.log.length > LOG_LINES) this.log.shift();
    this.logCount += 1;
  }

  resultText() {
    if (this.result === null) return "";
    const winner = this.result.winner;
    if (winner === EMPTY) return "Draw: the board is full";
    const seat = this.seats[winner];
    const who = COLOUR_NAME[winner];
    if (this.mode === "play") {
      return seat.engine ? `${seat.engine} (${who}) wins with five in a row`
        : `You win with five in a row (${who})`;
    }
    const name = this.names[winner];
    return `${who}${name ? ` (${name})` : ""} wins with five in a row`;
  }

  state(since = 0) {
    const first = this.logCount - this.log.length;
    since = Math.min(Math.max(since, first), this.logCount);
    const players = {};
    for (const c of [BLACK, WHITE]) {
      players[String(c)] = { engine: this.seats[c].engine,
                             name: this.names[c] || (this.mode === "play" ? "You" : "") };
    }
    return {
      id: this.id,
      mode: this.mode,
      players,
      moves: this.moves.map((m) => [...m]),
      times: [...this.times],
      to_move: this.toMove(),
      result: this.result === null ? null
        : { winner: this.result.winner, five: this.result.five, text: this.resultText() },
      fault: this.fault,
      log: this.log.slice(since - first),
      log_from: since,
      log_count: this.logCount,
    };
  }
}

// ---------------------------------------------------------------- the worker

function defaultWorker() {
  const embedded = globalThis.QuornaEmbedded;
  if (embedded) {
    // One file opened from disk: the worker's source and the module's bytes are in the page.
    const url = URL.createObjectURL(new Blob([embedded.worker], { type: "text/javascript" }));
    return { worker: new Worker(url), wasm: embedded.wasm() };
  }
  return { worker: new Worker(new URL("./engine_worker.js", import.meta.url)), wasm: null };
}

class WorkerChannel {
  constructor(worker, wasm) {
    this.worker = worker;
    this.pending = new Map();
    this.nextId = 1;
    worker.onmessage = (event) => {
      const answer = event.data;
      const waiting = this.pending.get(answer.id);
      this.pending.delete(answer.id);
      if (!waiting) return;
      if (answer.error !== undefined) waiting.reject(new ProtocolFault(answer.error));
      else waiting.resolve(answer);
    };
    worker.onerror = (event) => {
      const error = new ProtocolFault("the engine's worker failed: " + (event.message || "unknown error"));
      for (const waiting of this.pending.values()) waiting.reject(error);
      this.pending.clear();
      if (event.preventDefault) event.preventDefault();
    };
    this.ready = this.call({ op: "init", wasm }, wasm ? [wasm] : []);
  }

  call(message, transfer = []) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage(Object.assign({ id }, message), transfer);
    });
  }

  async request(message) {
    await this.ready;
    return this.call(message);
  }
}

// One engine "process" in the worker, logging every line as the server's driver does.
class WorkerEngine {
  constructor(channel, handle, log) {
    this.channel = channel;
    this.handle = handle;
    this.log = log;
    this.alive = true;
    this.pending = [];
    this.lastLine = null;
  }

  static async start(channel, log) {
    const { handle } = await channel.request({ op: "spawn" });
    return new WorkerEngine(channel, handle, log);
  }

  // Sends lines and keeps what the engine writes for readLine.
  async send(...lines) {
    if (!this.alive) throw new ProtocolFault("engine closed its input");
    for (const line of lines) this.log("send", line, null);
    this.sentAt = performance.now();
    const { text } = await this.channel.request({ op: "send", handle: this.handle,
                                                  text: lines.map((l) => l + "\n").join("") });
    this.roundTrip = performance.now() - this.sentAt;
    this.pending.push(...text.split("\n").slice(0, -1));
  }

  readLine(what) {
    if (!this.pending.length) {
      throw new ProtocolFault(`no ${what} within ${MOVE_SECONDS} s`);
    }
    const line = this.pending.shift().replace(/\r$/, "");
    this.lastLine = line;
    this.log("recv", line, performance.now() - this.sentAt);
    return line;
  }

  async end() {
    if (!this.alive) return;
    try {
      await this.send("END");
    } catch (error) {
      /* already gone */
    }
    this.alive = false;
    await this.channel.request({ op: "end", handle: this.handle }).catch(() => {});
  }
}

function parseMove(line, board) {
  const parts = line.split(",");
  if (parts.length !== 2 || !parts.every((p) => isDigits(p) && String(Number(p)) === p)) {
    throw new ProtocolFault(`move reply ${repr(line)} is not x,y`);
  }
  const [x, y] = parts.map(Number);
  if (!(x < SIZE && y < SIZE)) throw new ProtocolFault(`move ${repr(line)} is off the board`);
  if (board.cells[x][y] !== EMPTY) throw new ProtocolFault(`move ${repr(line)} is on an occupied cell`);
  return [x, y];
}

// ---------------------------------------------------------------- the link

export class WorkerLink {
  // options.worker / options.wasm: a worker of one's own (tests); by default
  // engine_worker.js beside this module, or the page's embedded copy.
  constructor(options = {}) {
    this.kind = "worker";
    const made = options.worker ? { worker: options.worker, wasm: options.wasm || null } : defaultWorker();
    this.channel = new WorkerChannel(made.worker, made.wasm);
    this.games = new Map();
    this.maxGames = options.maxGames || MAX_GAMES;
  }

  async request(method, path, body = null) {
    try {
      const answer = await this.route(method, path, body || {});
      return { status: 200, body: answer };
    } catch (error) {
      if (error instanceof UserError) return { status: error.status, body: { error: error.message } };
      return { status: 500, body: { error: String(error && error.message || error) } };
    }
  }

  async route(method, path, body) {
    const url = new URL(path, "http://link.invalid/");
    const parts = url.pathname.replace(/^\/+|\/+$/g, "").split("/");
    const sinceText = url.searchParams.get("since") || "0";
    const since = isDigits(sinceText) ? Number(sinceText) : 0;
    if (method === "GET" || method === "HEAD") {
      if (url.pathname === "/api/engines") return { engines: [ENGINE], analyse: true, server: false };
      if (parts.length === 3 && parts[0] === "api" && parts[1] === "games") {
        return this.locked(parts[2], (game) => game.state(since));
      }
      if (parts.length === 4 && parts[0] === "api" && parts[1] === "games" && parts[3] === "export") {
        return this.locked(parts[2], (game) => this.export(game, url.searchParams.get("format") || "sgf"));
      }
      throw new UserError("no such page", 404);
    }
    if (method !== "POST") throw new UserError("no such action", 404);
    if (typeof body !== "object" || Array.isArray(body)) throw new UserError("the body must be a JSON object");
    if (parts.length === 2 && parts[0] === "api" && parts[1] === "games") return this.newGame(body, since);
    if (parts.length === 2 && parts[0] === "api" && parts[1] === "analyse") return this.analyse(body.moves);
    if (parts.length === 4 && parts[0] === "api" && parts[1] === "games") {
      const [, , id, action] = parts;
      if (action === "move") return this.locked(id, (game) => this.move(game, body.x, body.y, since));
      if (action === "step") return this.locked(id, (game) => this.step(game, since));
      if (action === "undo") return this.locked(id, (game) => this.undo(game, since));
      if (action === "close") return this.close(id);
    }
    throw new UserError("no such action", 404);
  }

  game(id) {
    const game = this.games.get(id);
    if (!game) throw new UserError("no such game (it was closed or ended for idleness)", 404);
    return game;
  }

  // One request at a time per game, as the server's lock keeps it.
  locked(id, work) {
    const game = this.game(id);
    const run = game.busy.then(() => work(game));
    game.busy = run.catch(() => {});
    return run;
  }

  engineName(name) {
    if (name !== ENGINE) throw new UserError(`no engine named ${name === undefined || name === null ? "None" : typeof name === "string" ? repr(name) : JSON.stringify(name)}; this server has ${ENGINE}`);
    return name;
  }

  async newGame(request, since) {
    const mode = request.mode;
    let game;
    if (mode === "play") {
      const engine = this.engineName(request.engine);
      const person = request.person === undefined ? BLACK : request.person;
      if (typeof person === "boolean" || (person !== BLACK && person !== WHITE)) {
        throw new UserError("person must be 1 (black) or 2 (white)");
      }
      game = new Game("play", person === BLACK ? null : engine, person === BLACK ? engine : null);
      game.names[person] = "You";
      game.names[person === BLACK ? WHITE : BLACK] = engine;
    } else if (mode === "watch") {
      game = new Game("watch", this.engineName(request.black), this.engineName(request.white));
    } else if (mode === "review") {
      if (typeof request.text !== "string") throw new UserError("an import needs the file's text");
      const record = parseRecord(request.text);
      game = new Game("review", null, null);
      game.names = { [BLACK]: record.black, [WHITE]: record.white };
      for (const [x, y] of record.moves) game.place(x, y, 0);
    } else {
      throw new UserError("mode must be play, watch or review");
    }
    if (mode !== "review") {
      const cells = checkCells(request.moves === undefined ? [] : request.moves);
      if (replay(cells).result !== null) {
        throw new UserError("that position is already decided; step back to play on");
      }
      for (const [x, y] of cells) game.place(x, y, 0);
    }
    if (this.games.size >= this.maxGames) {
      // No idle clock here: the oldest game makes room.
      const oldest = this.games.keys().next().value;
      await this.close(oldest);
    }
    this.games.set(game.id, game);
    return this.locked(game.id, async (g) => {
      if (mode === "play" && g.seats[g.toMove()].engine) await this.engineMove(g);
      return g.state(since);
    });
  }

  async move(game, x, y, since) {
    if (game.mode !== "play") throw new UserError("this game is not played by a person");
    if (!isInt(x) || !isInt(y)) throw new UserError("a move needs whole numbers x and y");
    if (game.result !== null) throw new UserError(`the game is over: ${game.resultText()}`);
    const seat = game.seats[game.toMove()];
    if (seat.engine !== null) {
      throw new UserError(`it is ${seat.engine}'s turn, not yours` +
                          (game.fault ? "; it failed, so retry it or start a new game" : ""));
    }
    if (!(x >= 0 && x < SIZE && y >= 0 && y < SIZE)) {
      throw new UserError(`${x},${y} is off the board (0 to ${SIZE - 1})`);
    }
    if (game.board.cells[x][y] !== EMPTY) throw new UserError(`${x},${y} is already taken`);
    game.place(x, y, 0);
    if (game.result === null) await this.engineMove(game);
    else await this.endEngines(game);
    return game.state(since);
  }

  async step(game, since) {
    if (game.mode === "review") throw new UserError("an imported game has no engines; use Play from here");
    if (game.result !== null) throw new UserError(`the game is over: ${game.resultText()}`);
    if (game.seats[game.toMove()].engine === null) throw new UserError("it is your turn");
    await this.engineMove(game);
    return game.state(since);
  }

  async undo(game, since) {
    if (game.mode !== "play") throw new UserError("only a game against an engine has Undo");
    const person = game.seats[BLACK].engine === null ? BLACK : WHITE;
    const first = person === BLACK ? 0 : 1;
    const last = game.moves.length - 1;
    const keep = (last - first) % 2 === 0 ? last : last - 1;
    if (keep < first) throw new UserError("there is no move of yours to take back");
    const moves = game.moves.slice(0, keep);
    const times = game.times.slice(0, keep);
    await this.endEngines(game);
    game.moves = [];
    game.times = [];
    game.board = new Board();
    game.result = null;
    game.fault = null;
    moves.forEach(([x, y], i) => game.place(x, y, times[i]));
    game.note("board", `(undo: ${keep} moves remain; each engine starts afresh)`);
    return game.state(since);
  }

  async close(id) {
    const game = this.games.get(id);
    this.games.delete(id);
    if (game) {
      const run = game.busy.then(() => this.endEngines(game));
      game.busy = run.catch(() => {});
      await run;
    }
    return { closed: id };
  }

  export(game, format) {
    const black = game.names[BLACK];
    const white = game.names[WHITE];
    if (format === "sgf") return sgfText(black, white, game.moves, game.result === null ? null : game.result.winner);
    if (format === "psq") return psqText(game.moves, black, white, game.times);
    if (format === "board") return boardText(game.moves);
    throw new UserError("format must be sgf, psq or board");
  }

  async analyse(moves) {
    const cells = checkCells(moves);
    const taken = new Set();
    for (const [x, y] of cells) {
      if (!(x >= 0 && x < SIZE && y >= 0 && y < SIZE) || taken.has(x * SIZE + y)) {
        throw new UserError(`${x},${y} is off the board or taken twice`);
      }
      taken.add(x * SIZE + y);
    }
    let answer;
    try {
      // As quorna-board starts its analyser: with --explain.
      const { text } = await this.channel.request({ op: "analyse", explain: true,
                                                    line: cells.map(([x, y]) => `${x},${y}`).join(" ") });
      answer = JSON.parse(text);
      if (typeof answer !== "object" || answer === null || Array.isArray(answer)) throw new Error("not a JSON object");
    } catch (fault) {
      throw new UserError(`quorna-analyse failed: ${fault.message}`, 502);
    }
    if ("error" in answer) throw new UserError(`quorna-analyse: ${answer.error}`, 400);
    return answer;
  }

  async endEngines(game) {
    for (const seat of Object.values(game.seats)) {
      const process = seat.process;
      seat.process = null;
      if (process) await process.end();
    }
  }

  // Asks the engine to move for the colour to move and places its stone; a
  // fault is recorded in the game, which otherwise stays as it was.
  async engineMove(game) {
    const colour = game.toMove();
    const seat = game.seats[colour];
    const label = `${seat.engine} (${COLOUR_NAME[colour].toLowerCase()})`;
    const moves = game.moves;
    game.fault = null;
    let process = seat.process;
    try {
      if (process !== null && process.alive && moves.length && seat.known === moves.length - 1) {
        const [x, y] = moves[moves.length - 1];
        await process.send(`TURN ${x},${y}`);
      } else {
        // A fresh engine for every rebuilt position, as the server starts a process.
        if (process) await process.end();
        seat.process = process = null;
        process = await WorkerEngine.start(this.channel,
                                           (dir, line, ms) => game.note(label, line, dir, ms));
        seat.process = process;
        await process.send(`START ${SIZE}`);
        const reply = process.readLine("START reply");
        if (reply !== "OK") throw new ProtocolFault(`START reply ${repr(reply)} is not OK`);
        await process.send(`INFO timeout_turn ${MOVE_SECONDS * 1000}`, "INFO rule 0");
        if (!moves.length) await process.send("BEGIN");
        else await process.send("BOARD", ...boardText(moves).split("\n").slice(1, -2), "DONE");
      }
      let line;
      do {
        line = process.readLine("move");
      } while (line.startsWith("MESSAGE") || line.startsWith("DEBUG"));
      const [x, y] = parseMove(line, game.board);
      seat.known = moves.length + 1;
      game.place(x, y, Math.floor(process.roundTrip));
      if (game.result !== null) await this.endEngines(game);
    } catch (fault) {
      if (!(fault instanceof ProtocolFault)) throw fault;
      const last = process !== null ? process.lastLine : null;
      game.fault = { engine: seat.engine, colour, message: fault.message, last_line: last };
      game.note(label, `fault: ${fault.message}`);
      if (process !== null) {
        process.alive = false;
        await this.channel.request({ op: "end", handle: process.handle }).catch(() => {});
      }
      seat.process = null;
    }
  }
}
