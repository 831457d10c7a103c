// quorna-board's page: draws the board, keeps the game shown in step with the
// server, and drives watching and Quorna's view. Plain DOM and SVG.
"use strict";

const SIZE = 20;
const CELL = 30;
const MARGIN = 30;
const SVG_NS = "http://www.w3.org/2000/svg";
const $ = (id) => document.getElementById(id);

const page = {
  game: null,        // the server's state of the game on the board
  shown: 0,          // how many of its moves the board shows
  log: [],           // protocol log lines received so far
  logCount: 0,
  analysis: null,    // {key, answer} for the position shown
  analysing: null,   // key of the request in flight
  watchTimer: null,
  paused: false,
  busy: false,
};

// ------------------------------------------------------------ talking to the server

async function api(method, path, body) {
  const init = { method, headers: {} };
  if (body !== undefined) {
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
  if (!response.ok) throw new Error(data && data.error ? data.error : "HTTP " + response.status);
  return data;
}

function since() {
  return page.game ? "?since=" + page.logCount : "";
}

async function gameAction(action, body) {
  if (!page.game) throw new Error("start a game first");
  const state = await api("POST", "/api/games/" + page.game.id + "/" + action + since(), body || {});
  takeState(state, false);
  return state;
}

// ------------------------------------------------------------ the game shown

function takeState(state, fresh) {
  const wasAtEnd = !page.game || page.shown >= page.game.moves.length;
  if (fresh) {
    page.log = [];
    page.logCount = 0;
  }
  for (const entry of state.log) {
    if (entry.n >= page.logCount) page.log.push(entry);
  }
  page.logCount = state.log_count;
  page.game = state;
  if (fresh) page.shown = state.mode === "review" ? 0 : state.moves.length;
  else if (wasAtEnd || page.shown > state.moves.length) page.shown = state.moves.length;
  render();
}

function colourName(c) { return c === 1 ? "Black" : "White"; }

function playerName(c) {
  const p = page.game.players[String(c)];
  return p.engine || p.name || colourName(c);
}

function statusText() {
  const g = page.game;
  if (!g) return "Start a game, watch two engines, or import a game.";
  if (g.result && page.shown === g.moves.length) return g.result.text;
  if (g.mode === "review") return "Imported game: move " + page.shown + " of " + g.moves.length +
    (g.result ? " (" + g.result.text + ")" : "") + "; step with ← and →";
  if (g.fault) return playerName(g.fault.colour) + " failed";
  if (page.shown < g.moves.length) return "Move " + page.shown + " of " + g.moves.length + " (press End to return)";
  const who = g.players[String(g.to_move)];
  if (g.mode === "play") {
    return who.engine ? who.engine + " is thinking…" : "Your move (" + colourName(g.to_move) + ")";
  }
  return colourName(g.to_move) + " (" + who.engine + ") to move" + (page.paused ? ", paused" : "");
}

function say(text) { $("message").textContent = text || ""; }

// ------------------------------------------------------------ drawing the board

function el(name, attrs, parent) {
  const node = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  if (parent) parent.appendChild(node);
  return node;
}

function cellCentre(i) { return MARGIN + i * CELL + CELL / 2; }

function drawGrid() {
  const svg = $("board");
  const grid = el("g", {}, svg);
  for (let i = 0; i <= SIZE; i++) {
    const p = MARGIN + i * CELL;
    el("line", { x1: MARGIN, y1: p, x2: MARGIN + SIZE * CELL, y2: p, class: "grid" }, grid);
    el("line", { x1: p, y1: MARGIN, x2: p, y2: MARGIN + SIZE * CELL, class: "grid" }, grid);
  }
  for (let i = 0; i < SIZE; i++) {
    el("text", { x: cellCentre(i), y: MARGIN / 2, class: "label" }, grid).textContent = i;
    el("text", { x: MARGIN / 2, y: cellCentre(i), class: "label" }, grid).textContent = i;
  }
  const cells = el("g", { id: "cells" }, svg);
  for (let x = 0; x < SIZE; x++) {
    for (let y = 0; y < SIZE; y++) {
      const rect = el("rect", {
        x: MARGIN + x * CELL, y: MARGIN + y * CELL, width: CELL, height: CELL,
        class: "cell", "data-x": x, "data-y": y,
      }, cells);
      el("title", {}, rect).textContent = x + "," + y;
    }
  }
  el("g", { id: "stones" }, svg);
  el("g", { id: "marks" }, svg);
  svg.addEventListener("click", (event) => {
    const target = event.target.closest("rect.cell, circle.stone");
    if (target) playAt(Number(target.dataset.x), Number(target.dataset.y));
  });
}

function render() {
  const g = page.game;
  const stones = $("stones");
  const marks = $("marks");
  stones.replaceChildren();
  marks.replaceChildren();
  const moves = g ? g.moves.slice(0, page.shown) : [];
  const atEnd = g && page.shown === g.moves.length;
  const five = new Set(atEnd && g.result ? g.result.five.map(([x, y]) => x + "," + y) : []);
  moves.forEach(([x, y], i) => {
    const colour = i % 2 === 0 ? "black" : "white";
    const stone = el("circle", {
      cx: cellCentre(x), cy: cellCentre(y), r: CELL * 0.42,
      class: "stone " + colour + (five.has(x + "," + y) ? " win" : ""),
      "data-x": x, "data-y": y, "data-colour": i % 2 === 0 ? 1 : 2, "data-number": i + 1,
    }, stones);
    el("title", {}, stone).textContent = "move " + (i + 1) + ": " + x + "," + y;
    if ($("numbers").checked) {
      el("text", { x: cellCentre(x), y: cellCentre(y), class: "number on-" + colour }, stones)
        .textContent = i + 1;
    }
  });
  if (moves.length) {
    const [x, y] = moves[moves.length - 1];
    el("rect", {
      x: MARGIN + x * CELL + 3, y: MARGIN + y * CELL + 3, width: CELL - 6, height: CELL - 6,
      class: "last", id: "last-move", "data-x": x, "data-y": y,
    }, marks);
  }
  renderMoveList();
  renderView();
  renderFault();
  renderLog();
  $("status").textContent = statusText();
  $("position").textContent = page.shown + " / " + (g ? g.moves.length : 0);
  $("pause").disabled = $("step").disabled = !watching();
  $("pause").textContent = page.paused ? "Resume" : "Pause";
  $("pause").setAttribute("aria-pressed", String(page.paused));
  $("undo").disabled = !(g && g.mode === "play");
  $("play-here").disabled = !g;
}

function renderMoveList() {
  const list = $("move-list");
  const g = page.game;
  const moves = g ? g.moves : [];
  if (list.children.length !== moves.length || list.dataset.game !== (g ? g.id : "")) {
    list.replaceChildren();
    list.dataset.game = g ? g.id : "";
    moves.forEach(([x, y], i) => {
      const item = document.createElement("li");
      const ms = g.times[i];
      item.textContent = (i % 2 === 0 ? "X " : "O ") + x + "," + y + (ms ? "  " + ms + " ms" : "");
      item.dataset.index = i + 1;
      item.tabIndex = -1;
      item.addEventListener("click", () => showMove(i + 1));
      list.appendChild(item);
    });
  }
  for (const item of list.children) {
    item.classList.toggle("current", Number(item.dataset.index) === page.shown);
  }
  const current = list.children[page.shown - 1];
  if (current && typeof current.scrollIntoView === "function") current.scrollIntoView({ block: "nearest" });
}

function renderFault() {
  const g = page.game;
  const box = $("fault");
  if (!g || !g.fault) {
    box.hidden = true;
    return;
  }
  const f = g.fault;
  $("fault-text").textContent = f.engine + " (" + colourName(f.colour).toLowerCase() + ") failed: " +
    f.message + ". Its last line: " + (f.last_line === null ? "(none)" : JSON.stringify(f.last_line)) +
    ". The game is kept; retry the engine or start a new game.";
  box.hidden = false;
}

function renderLog() {
  const lines = page.log.map((e) => {
    const arrow = e.dir === "send" ? "→" : e.dir === "recv" ? "←" : "·";
    const time = e.ms === null || e.ms === undefined ? "" : "   (" + e.ms + " ms)";
    return "[" + e.engine + "] " + arrow + " " + e.line + time;
  });
  const log = $("log");
  const text = lines.join("\n");
  if (log.textContent !== text) {
    log.textContent = text;
    log.scrollTop = log.scrollHeight;
  }
}

// ------------------------------------------------------------ Quorna's view

function positionKey() {
  return page.game ? page.game.moves.slice(0, page.shown).map((m) => m.join(",")).join(" ") : "";
}

function clearView() {
  for (const rect of document.querySelectorAll("rect.cell")) {
    rect.classList.remove("tinted");
    rect.removeAttribute("fill");
    rect.removeAttribute("data-value");
    rect.querySelector("title").textContent = rect.dataset.x + "," + rect.dataset.y;
  }
  const best = $("best-cell");
  if (best) best.remove();
}

function tint(t) {
  // blue (worst) through yellow to red (best), see-through enough to read the grid
  const hue = 240 - 240 * t;
  return "hsla(" + hue.toFixed(0) + ", 85%, 55%, " + (0.08 + 0.67 * t).toFixed(2) + ")";
}

function renderView() {
  const on = $("view").checked && page.game;
  $("view-panel").hidden = !on;
  clearView();
  if (!on) return;
  const key = positionKey();
  if (!page.analysis || page.analysis.key !== key) {
    requestAnalysis(key);
    return;
  }
  const a = page.analysis.answer;
  // Tinted by rank among the distinct values, so that one huge value (a win)
  // does not wash the others out.
  const ranks = [...new Set(a.cells.map((c) => c[2]))].sort((p, q) => p - q);
  const rank = new Map(ranks.map((v, i) => [v, ranks.length > 1 ? i / (ranks.length - 1) : 0.5]));
  for (const [x, y, value] of a.cells) {
    const rect = document.querySelector('rect.cell[data-x="' + x + '"][data-y="' + y + '"]');
    rect.classList.add("tinted");
    rect.setAttribute("fill", tint(rank.get(value)));
    rect.setAttribute("data-value", value);
    rect.querySelector("title").textContent = x + "," + y + ": " + value;
  }
  if (a.best && a.cells.length) {
    const [x, y] = a.best;
    el("rect", {
      x: MARGIN + x * CELL + 1.5, y: MARGIN + y * CELL + 1.5, width: CELL - 3, height: CELL - 3,
      class: "best", id: "best-cell", "data-x": x, "data-y": y,
    }, $("marks"));
  }
  for (const side of ["X", "O"]) {
    const row = $("counts-" + side);
    while (row.children.length > 1) row.lastChild.remove();
    for (const n of a.counts[side]) {
      const td = document.createElement("td");
      td.textContent = n;
      row.appendChild(td);
    }
  }
  $("score").textContent = a.score;
  $("to-move").textContent = a.to_move === 1 ? "X (black)" : "O (white)";
  $("best").textContent = a.best ? a.best.join(",") : "none";
}

async function requestAnalysis(key) {
  if (page.analysing === key) return;
  page.analysing = key;
  const moves = key ? key.split(" ").map((m) => m.split(",").map(Number)) : [];
  try {
    const answer = await api("POST", "/api/analyse", { moves });
    page.analysis = { key, answer };
    if (positionKey() === key) render();
  } catch (e) {
    say("Quorna's view: " + e.message);
    $("view").checked = false;
    render();
  } finally {
    if (page.analysing === key) page.analysing = null;
  }
}

// ------------------------------------------------------------ actions

async function run(action) {
  if (page.busy) return;
  page.busy = true;
  say("");
  try {
    await action();
  } catch (e) {
    say(e.message);
  } finally {
    page.busy = false;
    render();
  }
}

async function closeGame() {
  stopWatching();
  if (page.game) {
    const id = page.game.id;
    page.game = null;
    try { await api("POST", "/api/games/" + id + "/close", {}); } catch (e) { /* already gone */ }
  }
}

function newGame(fromHere) {
  const moves = fromHere === true && page.game ? page.game.moves.slice(0, page.shown) : [];
  return run(async () => {
    // A fresh start frees its place first; playing on from a position keeps the
    // game shown until the new one stands, in case the position is refused.
    if (!moves.length) await closeGame();
    page.paused = false;
    $("status").textContent = "Starting…";
    const state = await api("POST", "/api/games", {
      mode: "play", engine: $("engine").value, person: Number($("colour").value), moves,
    });
    await closeGame();
    takeState(state, true);
  });
}

function playAt(x, y) {
  const g = page.game;
  if (!g) return say("Start a game first (New game).");
  if (g.mode !== "play") return say("This game is not yours to play: start a New game to play.");
  if (page.shown !== g.moves.length) return say("Go to the last move (End) to play on.");
  return run(async () => {
    $("status").textContent = "Thinking…";
    await gameAction("move", { x, y });
  });
}

function playTyped() {
  const m = /^\s*(\d{1,2})\s*,\s*(\d{1,2})\s*$/.exec($("move-input").value);
  if (!m) return say("Type a move as x,y, both 0 to 19.");
  $("move-input").value = "";
  return playAt(Number(m[1]), Number(m[2]));
}

function undo() {
  return run(async () => {
    await gameAction("undo");
    page.shown = page.game.moves.length;
  });
}

function retry() {
  return run(async () => {
    await gameAction("step");
    if (page.game.mode === "watch") scheduleStep();
  });
}

function showMove(n) {
  if (!page.game) return;
  page.shown = Math.max(0, Math.min(page.game.moves.length, n));
  render();
}

// ------------------------------------------------------------ watching

function stopWatching() {
  if (page.watchTimer) clearTimeout(page.watchTimer);
  page.watchTimer = null;
}

function watching() {
  const g = page.game;
  return g && g.mode === "watch" && !g.result && !g.fault;
}

function scheduleStep() {
  stopWatching();
  if (!watching() || page.paused) return;
  page.watchTimer = setTimeout(async () => {
    page.watchTimer = null;
    if (!watching() || page.paused) return;
    await run(() => gameAction("step"));
    scheduleStep();
  }, Number($("speed").value));
}

function watch() {
  return run(async () => {
    await closeGame();
    page.paused = false;
    const state = await api("POST", "/api/games", {
      mode: "watch", black: $("watch-black").value, white: $("watch-white").value,
    });
    takeState(state, true);
  }).then(scheduleStep);
}

function togglePause() {
  page.paused = !page.paused;
  render();
  scheduleStep();
}

function stepOnce() {
  if (!watching()) return say(page.game && page.game.result ? "The game is over." : "Nothing to step.");
  stopWatching();
  page.paused = true;
  return run(() => gameAction("step"));
}

// ------------------------------------------------------------ files

function importText(text) {
  return run(async () => {
    // A file that does not parse leaves the game on the board as it was.
    const state = await api("POST", "/api/games", { mode: "review", text });
    await closeGame();
    takeState(state, true);
  });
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
  return run(async () => {
    if (!page.game) throw new Error("nothing to export yet");
    const format = $("export-format").value;
    const text = await api("GET", "/api/games/" + page.game.id + "/export?format=" + format);
    const name = { sgf: "game.sgf", psq: "game.psq", board: "board.txt" }[format];
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    $("import-text").value = text;
  });
}

// ------------------------------------------------------------ start

function onKey(event) {
  if (event.target.closest("input, textarea, select")) return;
  const g = page.game;
  if (!g) return;
  const moves = { ArrowLeft: page.shown - 1, ArrowRight: page.shown + 1, Home: 0, End: g.moves.length };
  if (event.key in moves) {
    event.preventDefault();
    showMove(moves[event.key]);
  }
}

async function start() {
  drawGrid();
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
  $("view").addEventListener("change", render);
  $("numbers").addEventListener("change", render);
  $("first").addEventListener("click", () => showMove(0));
  $("prev").addEventListener("click", () => showMove(page.shown - 1));
  $("next").addEventListener("click", () => showMove(page.shown + 1));
  $("last").addEventListener("click", () => showMove(page.game ? page.game.moves.length : 0));
  $("import").addEventListener("click", () => importText($("import-text").value));
  $("import-file").addEventListener("change", importFile);
  $("export").addEventListener("click", exportGame);
  document.addEventListener("keydown", onKey);
  window.addEventListener("pagehide", () => {
    if (page.game) navigator.sendBeacon("/api/games/" + page.game.id + "/close", "{}");
  });
  try {
    const info = await api("GET", "/api/engines");
    for (const id of ["engine", "watch-black", "watch-white"]) {
      for (const name of info.engines) {
        const option = document.createElement("option");
        option.value = option.textContent = name;
        $(id).appendChild(option);
      }
    }
    if (!info.analyse) {
      $("view").disabled = true;
      $("view").parentElement.title = "quorna-analyse was not found";
    }
  } catch (e) {
    say(e.message);
  }
  render();
}

document.addEventListener("DOMContentLoaded", start);
