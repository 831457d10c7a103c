// quorna-board's page: ties the game, the drawing, Quorna's view, the input
// and the records to the one link that reaches the engines.
"use strict";

import { openLink, ask } from "./link.js";
import { BoardDrawing } from "./draw.js";
import { Game, MoveList, COLOUR } from "./game.js";
import { View } from "./view.js";
import { Input } from "./input.js";
import { parseRecord, exportRecord, FILE_NAMES } from "./records.js";

const $ = (id) => document.getElementById(id);
const POLL_MS = 700;

const page = {
  link: null,
  game: new Game(),
  drawing: null,
  view: null,
  input: null,
  moveList: null,
  epoch: 0,          // grows when the page leaves a game: answers for an older game are dropped
  acting: false,     // a move, undo or step of this game is on its way
  watchTimer: null,
  pollTimer: null,
  paused: false,
  preview: null,
  logShown: "",     // the game and log length the protocol log shows
};
window.page = page;   // for a look from the browser's console

function say(text) { $("message").textContent = text || ""; }

// ------------------------------------------------------------ the game's address

function gameInAddress() {
  const m = /(?:^#|&)game=([0-9A-Za-z_-]+)/.exec(location.hash);
  return m ? m[1] : null;
}

function setAddress(id) {
  const hash = id ? "#game=" + id : "";
  if (location.hash !== hash) history.replaceState(null, "", location.pathname + location.search + hash);
}

// ------------------------------------------------------------ drawing it all

function render() {
  const game = page.game;
  const s = game.state;
  const stones = game.stones();
  const result = game.atEnd ? game.result() : null;
  page.drawing.setStones(stones, result ? result.five : []);
  const played = stones.filter((st) => st.number !== null && !st.pending);
  const last = played.length ? played[played.length - 1] : null;
  page.drawing.setLast(last ? [last.x, last.y] : null);
  page.drawing.setNumbers($("numbers").checked);
  const preview = page.preview && canPlay() === null ? page.preview : null;
  page.drawing.setPreview(preview, s ? s.to_move : 1);
  page.view.render(game, $("cell-values").checked);
  page.moveList.render(game);
  renderFault();
  renderLog();
  const thinking = game.thinking();
  $("status").textContent = game.statusText();
  document.body.classList.toggle("thinking", Boolean(thinking && game.atEnd));
  $("players").textContent = game.playersText();
  $("position").textContent = (game.shown - game.setup) + " / " + (game.length - game.setup);
  $("pause").disabled = $("step").disabled = !watching();
  $("pause").textContent = page.paused ? "Resume" : "Pause";
  $("pause").setAttribute("aria-pressed", String(page.paused));
  $("undo").disabled = !(s && s.mode === "play");
  $("play-here").disabled = !s;
  $("export").disabled = !s;
  document.body.classList.toggle("over", Boolean(result));
}

function renderFault() {
  const s = page.game.state;
  const box = $("fault");
  if (!s || !s.fault) {
    box.hidden = true;
    return;
  }
  const f = s.fault;
  $("fault-text").textContent = f.engine + " (" + COLOUR[f.colour].toLowerCase() + ") failed: " +
    f.message + ". Its last line: " + (f.last_line === null ? "(none)" : JSON.stringify(f.last_line)) +
    ". The game is kept; retry the engine or start a new game.";
  box.hidden = false;
}

function renderLog() {
  const game = page.game;
  const shown = game.id + ":" + game.logCount;
  if (page.logShown === shown) return;
  page.logShown = shown;
  const lines = game.log.map((e) => {
    const arrow = e.dir === "send" ? "→" : e.dir === "recv" ? "←" : "·";
    const time = e.ms === null || e.ms === undefined ? "" : "   (" + e.ms + " ms)";
    return "[" + e.engine + "] " + arrow + " " + e.line + time;
  });
  const log = $("log");
  log.textContent = lines.join("\n");
  log.scrollTop = log.scrollHeight;
}

// ------------------------------------------------------------ talking to the game

function since() { return "?since=" + page.game.logCount; }

// Runs one request for the game on the board; its answer is taken only if
// the page still shows that game when it comes.
async function gameRequest(method, action, body) {
  const epoch = page.epoch;
  const id = page.game.id;
  const path = "/api/games/" + id + (action ? "/" + action : "") + since();
  try {
    const state = await ask(page.link, method, path, body);
    if (epoch !== page.epoch) return null;
    page.game.take(state, false);
    return state;
  } catch (e) {
    if (epoch !== page.epoch) return null;
    page.game.pending = null;
    if (e.status === 404) leaveGame("This game is no longer on the server: " + e.message + ".");
    throw e;
  }
}

// A game takes the board: the old one is left (and closed unless kept).
function enterGame(state, closeOld) {
  const old = page.game.id;
  stopTimers();
  page.epoch++;
  page.acting = false;
  page.preview = null;
  if (old && old !== state.id && closeOld) {
    page.game.forget(old);
    // The engine of the old game may be thinking or hung: nothing waits for it.
    ask(page.link, "POST", "/api/games/" + old + "/close", {}).catch(() => {});
  }
  page.game.take(state, true);
  setAddress(state.id);
  afterState();
}

function leaveGame(why) {
  stopTimers();
  page.epoch++;
  page.acting = false;
  page.game.clear();
  setAddress(null);
  say(why);
}

// What follows a new state: watching goes on, a thinking engine is waited for.
function afterState() {
  render();
  const game = page.game;
  if (watching()) scheduleStep();
  else if (game.thinking() && !page.acting) schedulePoll();
}

function stopTimers() {
  if (page.watchTimer) clearTimeout(page.watchTimer);
  if (page.pollTimer) clearTimeout(page.pollTimer);
  page.watchTimer = page.pollTimer = null;
}

// A game taken up while its engine thinks (after a reload) is asked again
// until the engine's move is in.
function schedulePoll() {
  if (page.pollTimer) clearTimeout(page.pollTimer);
  page.pollTimer = setTimeout(async () => {
    page.pollTimer = null;
    if (!page.game.id || page.acting) return;
    try {
      await gameRequest("GET", "");
    } catch (e) {
      say(e.message);
    }
    afterState();
  }, POLL_MS);
}

// Why the person cannot play now, or null when they can.
function canPlay() {
  const game = page.game;
  const s = game.state;
  if (!s) return "Start a game first (New game).";
  if (s.mode !== "play") return "This game is not yours to play: start a New game to play.";
  if (!game.atEnd) return "Go to the last move (End) to play on.";
  const thinking = game.thinking();
  if (thinking) return thinking + " is thinking; your move can follow its reply.";
  if (game.result()) return "The game is over: " + game.result().text + ".";
  if (s.fault) return "It is " + s.fault.engine + "'s turn; it failed, so retry it or start a new game.";
  return null;
}

async function act(action, body) {
  if (page.acting) return say(page.game.thinking() ? page.game.thinking() + " is thinking; wait for its move." : "Wait for the last action to finish.");
  page.acting = true;
  const epoch = page.epoch;
  say("");
  render();
  try {
    await gameRequest("POST", action, body || {});
  } catch (e) {
    if (epoch === page.epoch) say(e.message);
  } finally {
    if (epoch === page.epoch) {
      page.acting = false;
      afterState();
    }
  }
}

function playAt(x, y) {
  const why = canPlay();
  if (why) return say(why);
  const s = page.game.state;
  if (s.moves.some(([mx, my]) => mx === x && my === y)) return say(x + "," + y + " is already taken.");
  page.preview = null;
  page.game.pending = [x, y];   // drawn at once, before the engine answers
  return act("move", { x, y });
}

// ------------------------------------------------------------ the buttons

async function newGame(fromHere) {
  const game = page.game;
  const moves = fromHere && game.state ? game.positionMoves() : [];
  const setup = fromHere ? Math.min(game.setup, moves.length) : 0;
  stopTimers();
  page.paused = false;
  const epoch = ++page.epoch;   // whatever the old game was waiting for is dropped
  page.acting = false;
  game.pending = null;
  say("");
  $("status").textContent = "Starting…";
  try {
    const state = await ask(page.link, "POST", "/api/games", {
      mode: "play", engine: $("engine").value, person: Number($("colour").value), moves,
    });
    if (epoch !== page.epoch) return;
    enterGame(state, true);
    if (setup) {
      game.keepRecord({ setup, times: [], black: "", white: "", result: null });
      render();
    }
  } catch (e) {
    if (epoch !== page.epoch) return;
    say(e.message);
    render();
    if (game.id) afterState();
  }
}

function undo() { return act("undo"); }

function retry() { return act("step"); }

function showMove(n) {
  const game = page.game;
  if (!game.state) return;
  game.shown = Math.max(game.setup, Math.min(game.length, n));
  render();
}

// ------------------------------------------------------------ watching

function watching() {
  const s = page.game.state;
  return Boolean(s && s.mode === "watch" && !s.result && !s.fault);
}

function scheduleStep() {
  if (page.watchTimer) clearTimeout(page.watchTimer);
  page.watchTimer = null;
  if (!watching() || page.paused) return;
  page.watchTimer = setTimeout(async () => {
    page.watchTimer = null;
    if (!watching() || page.paused || page.acting) return;
    await act("step");
  }, Number($("speed").value));
}

async function watch() {
  const epoch = ++page.epoch;
  stopTimers();
  say("");
  try {
    const state = await ask(page.link, "POST", "/api/games", {
      mode: "watch", black: $("watch-black").value, white: $("watch-white").value,
    });
    if (epoch !== page.epoch) return;
    page.paused = false;
    enterGame(state, true);
  } catch (e) {
    if (epoch === page.epoch) say(e.message);
  }
}

function togglePause() {
  page.paused = !page.paused;
  render();
  if (!page.paused) scheduleStep();
  else if (page.watchTimer) {
    clearTimeout(page.watchTimer);
    page.watchTimer = null;
  }
}

function stepOnce() {
  if (!watching()) return say(page.game.state && page.game.state.result ? "The game is over." : "Nothing to step.");
  if (page.watchTimer) clearTimeout(page.watchTimer);
  page.watchTimer = null;
  page.paused = true;
  return act("step");
}

// ------------------------------------------------------------ records

async function importText(text) {
  let record;
  try {
    record = parseRecord(text);
  } catch (e) {
    // A record that does not parse leaves the game on the board as it was.
    return say(e.message);
  }
  const epoch = ++page.epoch;
  say("");
  try {
    // The server keeps the moves; the page keeps what else the record says.
    const state = await ask(page.link, "POST", "/api/games", {
      mode: "review", text: exportRecord("board", { moves: record.moves }),
    });
    if (epoch !== page.epoch) return;
    page.paused = false;
    page.game.record = null;
    enterGame(state, true);
    page.game.keepRecord(record);
    page.game.shown = record.setup;
    render();
  } catch (e) {
    if (epoch === page.epoch) say(e.message);
  }
}

function importFile() {
  const file = $("import-file").files[0];
  if (!file) return;
  const reader = new FileReader();
  reader.onload = () => {
    $("import-text").value = reader.result;
    importText(reader.result);
  };
  reader.readAsText(file);
}

function exportGame() {
  const game = page.game;
  if (!game.state) return say("Nothing to export yet.");
  const format = $("export-format").value;
  const result = game.result();
  const text = exportRecord(format, {
    moves: game.state.moves, setup: game.setup, times: game.times(),
    black: game.name(1), white: game.name(2), result,
  });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
  link.download = FILE_NAMES[format];
  document.body.appendChild(link);
  link.click();
  link.remove();
  $("import-text").value = text;
}

// ------------------------------------------------------------ start

function playTyped() {
  const m = /^\s*(\d{1,2})\s*,\s*(\d{1,2})\s*$/.exec($("move-input").value);
  if (!m) return say("Type a move as x,y, both 0 to 19.");
  $("move-input").value = "";
  return playAt(Number(m[1]), Number(m[2]));
}

function cursorWords(cell) {
  if (!cell) return "";
  const game = page.game;
  const stone = game.stones().find((s) => s.x === cell[0] && s.y === cell[1]);
  if (stone) return cell.join(",") + ": " + COLOUR[stone.colour].toLowerCase() + " stone";
  return cell.join(",") + ": empty";
}

async function start() {
  page.drawing = new BoardDrawing($("board"));
  page.moveList = new MoveList($("move-list"), showMove);
  page.input = new Input(page.drawing, {
    play: playAt,
    preview: (cell) => {
      page.preview = cell;
      if (cell) {
        const why = canPlay();
        const about = page.view.summary(cell);
        say(why || "Tap " + cell.join(",") + " again to play there" + (about ? " (" + about + ")" : "") + ".");
      } else say("");
      page.view.explain(cell);
      render();
    },
    // The breakdown follows the pointer, else the tapped cell, else the cursor.
    hover: (cell) => page.view.explain(cell || page.preview || page.input.cursor),
    cursor: (cell) => {
      $("cursor-say").textContent = cursorWords(cell);
      if (cell) page.view.explain(cell);
    },
    start: () => {
      const moves = page.game.positionMoves();
      return moves.length ? moves[moves.length - 1] : [10, 10];
    },
    step: showMove,
    moves: () => page.game.length,
    shown: () => page.game.shown,
  });
  $("new-game").addEventListener("click", () => newGame(false));
  $("fault-new").addEventListener("click", () => newGame(false));
  $("play-here").addEventListener("click", () => newGame(true));
  $("undo").addEventListener("click", undo);
  $("retry").addEventListener("click", retry);
  $("move-play").addEventListener("click", playTyped);
  $("move-input").addEventListener("keydown", (e) => { if (e.key === "Enter") playTyped(); });
  $("watch").addEventListener("click", watch);
  $("pause").addEventListener("click", togglePause);
  $("step").addEventListener("click", stepOnce);
  $("speed").addEventListener("input", () => { $("speed-out").textContent = $("speed").value + " ms"; });
  for (const id of ["view", "numbers", "cell-values"]) $(id).addEventListener("change", render);
  $("first").addEventListener("click", () => showMove(0));
  $("prev").addEventListener("click", () => showMove(page.game.shown - 1));
  $("next").addEventListener("click", () => showMove(page.game.shown + 1));
  $("last").addEventListener("click", () => showMove(page.game.length));
  $("import").addEventListener("click", () => importText($("import-text").value));
  $("import-file").addEventListener("change", importFile);
  $("export").addEventListener("click", exportGame);

  page.link = await openLink();
  if (!page.link) {
    $("status").textContent = "No engine is reachable: this page was not served by quorna-board, and it was built without Quorna for the browser.";
    return;
  }
  page.view = new View(page.link, page.drawing, () => render(), (message) => {
    say(message);
    $("view").checked = false;
    render();
  });
  try {
    const info = await ask(page.link, "GET", "/api/engines");
    for (const id of ["engine", "watch-black", "watch-white"]) {
      for (const name of info.engines) {
        const option = document.createElement("option");
        option.value = option.textContent = name;
        $(id).appendChild(option);
      }
    }
    if (!info.analyse) {
      $("view").disabled = true;
      $("view-label").title = "quorna-analyse was not found";
    }
    if (info.server === false) {
      // No server behind the page: Quorna plays in it, and only Quorna.
      const note = document.createElement("p");
      note.id = "engine-note";
      note.className = "hint";
      note.textContent = "Quorna plays inside this page (WebAssembly), offline too. " +
        "Other engines need the board's server, quorna-board.";
      $("controls").after(note);
    }
  } catch (e) {
    say(e.message);
  }
  await resume();
  render();
}

// The game named in the address, after a reload or Back.
async function resume() {
  const id = gameInAddress();
  if (!id) return;
  $("status").textContent = "Resuming…";
  const epoch = page.epoch;
  try {
    const state = await ask(page.link, "GET", "/api/games/" + id + "?since=0");
    if (epoch !== page.epoch) return;
    enterGame(state, false);
  } catch (e) {
    if (epoch !== page.epoch) return;
    setAddress(null);
    say("The game in the address could not be resumed: " + e.message + ".");
  }
}

window.addEventListener("pageshow", (e) => {
  // Back to a page kept in the browser's memory: the game may have moved on.
  if (e.persisted && page.game.id && page.link) gameRequest("GET", "").then(afterState).catch(() => {});
});

document.addEventListener("DOMContentLoaded", start);
