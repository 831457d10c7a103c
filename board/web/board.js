// quorna-board's page: the game manager of its games. It ties the game and its
// manager, the drawing, Quorna's view, the input, the records and the
// browser's storage to the engines' pipes that engines.js finds.
"use strict";

import { findEngines } from "./engines.js";
import { BoardDrawing } from "./draw.js";
import { COLOUR, newGame } from "./game.js";
import { colourOf } from "./rules.js";
import { Shown, MoveList } from "./shown.js";
import { Manager } from "./manager.js";
import { Analyser } from "./analyser.js";
import { GameStore } from "./storage.js";
import { View } from "./view.js";
import { Input } from "./input.js";
import { exportRecord, exportName } from "./records.js";
import { GameChoice } from "./game_choice.js";
import { ReviewPanel } from "./review_panel.js";
import { Notes } from "./notes.js";
import { ERROR, HINT, MessageLine, moment } from "./messages.js";
import { moveTime } from "./format.js";
import { searchedByQuorna, tieNote } from "./explain.js";

// The modules have loaded: the classic script's word on a page that cannot
// load them is not needed.
clearTimeout(window.quornaLoading);
window.quornaStarted = true;

const $ = (id) => document.getElementById(id);
// A whole game's review searches every move: longer than one position's view.
const REVIEW_SECONDS = 60;

// The page's state, one object; render() draws it.
const page = {
  engines: null,     // engines.js's answer: names and how to open a pipe
  analyser: null,
  choice: null,      // the rule of a new game, the rule and the game of an import
  store: new GameStore(),
  game: new Shown(),
  drawing: null,
  view: null,
  review: null,      // the review's panel, once the engines are found
  notes: null,       // comments and variations
  input: null,
  moveList: null,
  watchTimer: null,
  paused: false,
  preview: null,
  logShown: "",      // the game and log length the protocol log shows
  message: new MessageLine(),
  tieAsked: null,    // the game, move number and move whose tie was looked for
};
window.page = page;   // for a look from the browser's console

// An error (a refusal, a malformed file) or a hint on the message line, about
// the moment of the game it is said in; it goes when the game moves on.
function say(text, kind = ERROR) {
  page.message.say(text, kind, moment(page.game));
  renderMessage();
}

function hint(text) { say(text, HINT); }

function renderMessage() {
  const m = page.message.current(moment(page.game));
  $("message").textContent = m.kind === ERROR ? m.text : "";
  $("hint").textContent = m.kind === HINT ? m.text : "";
}

// ------------------------------------------------------------ the game's address

function gameInAddress() {
  const m = /(?:^#|&)game=([0-9A-Za-z_-]+)/.exec(location.hash);
  return m ? m[1] : null;
}

// Replaced, not pushed: Back leaves the page rather than stepping through old games.
function setAddress(id) {
  const hash = id ? "#game=" + id : "";
  if (location.hash !== hash) history.replaceState(null, "", location.pathname + location.search + hash);
}

// ------------------------------------------------------------ drawing it all

function render() {
  const game = page.game;
  const s = game.state;
  const extra = page.review ? page.review.render(game) : { choice: null, line: null };
  // A forced line is drawn over the position it starts from.
  const stones = extra.line ? game.stones().slice(0, extra.from) : game.stones();
  const result = game.atEnd && !extra.line ? game.result() : null;
  page.drawing.setStones(stones, result ? result.five : []);
  page.drawing.setLine(extra.line);
  page.drawing.setChoice(extra.choice);
  const played = stones.filter((st) => st.number !== null && !st.pending);
  const last = played.length ? played[played.length - 1] : null;
  page.drawing.setLast(last ? [last.x, last.y] : null);
  page.drawing.setNumbers($("numbers").checked);
  const preview = page.preview && canPlay() === null ? page.preview : null;
  page.drawing.setPreview(preview, s ? s.to_move : 1);
  if (page.view) page.view.render(game, $("cell-values").checked);
  page.moveList.render(game);
  page.notes.render(game);
  renderFault();
  renderLog();
  renderMessage();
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
  if (!s || !s.fault || page.game.thinking()) {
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
    const time = e.ms === null || e.ms === undefined ? "" : "   (" + moveTime(e.ms) + ")";
    return "[" + e.engine + "] " + arrow + " " + e.line + time;
  });
  const log = $("log");
  log.textContent = lines.join("\n");
  log.scrollTop = log.scrollHeight;
}

// ------------------------------------------------------------ the game and its manager

// A game takes the board; the old one's engines are sent END.
function enterGame(game) {
  stopTimers();
  if (page.game.manager) page.game.manager.close();
  page.preview = null;
  page.paused = false;
  const manager = new Manager(game, { open: page.engines.open, changed });
  page.game.take(game, manager);
  page.store.save(game);
  setAddress(game.id);
  render();
  carryOn(manager.resume());
}

// After each change of the game: kept in storage, drawn.
function changed(game) {
  if (game !== page.game.state) return;
  page.store.save(game);
  page.game.follow();
  render();
  noteTie(game);
}

// Where Quorna's search took the first of several cells of equal value (a
// lone first stone is answered at 0,0), the message line says so, lest the
// move look like a fault.
async function noteTie(game) {
  const i = game.moves.length - 1;
  const key = game.id + ":" + i + ":" + game.moves[i];   // after an undo another move may stand there
  if (page.tieAsked === key || !page.engines.analyse || !searchedByQuorna(game, i)) return;
  page.tieAsked = key;
  const answer = await page.analyser.analyse(game.moves.slice(0, i)).catch(() => null);
  if (!answer || game !== page.game.state || game.moves.length !== i + 1) return;
  const note = tieNote(answer, game.moves[i], game.players[colourOf(i)].engine);
  // A word said since (a tap's hint) is about something newer.
  if (note && !page.message.current(moment(page.game)).text) hint(note);
}

// Runs an action of the manager; a refusal is said, and watching goes on.
function carryOn(action) {
  const game = page.game.state;
  return action.then(() => {}, (e) => {
    if (game === page.game.state) say(e.message);
  }).finally(() => {
    if (game !== page.game.state) return;
    page.game.pending = null;
    render();
    scheduleStep();
  });
}

function stopTimers() {
  if (page.watchTimer) clearTimeout(page.watchTimer);
  page.watchTimer = null;
}

// Why the person cannot play now, or null when they can.
function canPlay() {
  const game = page.game;
  const s = game.state;
  if (!s) return "Start a game first (New game).";
  if (s.mode !== "play") {
    return s.mode === "review" ? "This imported game is for stepping through; Play from here plays on from the move shown."
      : "This game is between two engines; New game plays one yourself.";
  }
  if (!game.atEnd) return "Go to the last move (End) to play on.";
  const thinking = game.thinking();
  if (thinking) return thinking + " is thinking; your move can follow its reply.";
  if (game.result()) return "The game is over: " + game.result().text + ".";
  if (s.fault) return "It is " + s.fault.engine + "'s turn; it failed, so retry it or start a new game.";
  return null;
}

function playAt(x, y) {
  const why = canPlay();
  if (why) return hint(why);
  const s = page.game.state;
  if (s.moves.some(([mx, my]) => mx === x && my === y)) return say(x + "," + y + " is already taken.");
  page.preview = null;
  page.game.pending = [x, y];   // drawn at once, before the engine answers
  page.message.clear();
  render();
  return carryOn(page.game.manager.play(x, y));
}

// ------------------------------------------------------------ the buttons

function startGame(mode, options) {
  let game;
  try {
    game = newGame(mode, options);
  } catch (e) {
    return say(e.message);
  }
  page.message.clear();
  enterGame(game);
  return undefined;
}

function newPlay(fromHere) {
  const game = page.game;
  const moves = fromHere && game.state ? game.positionMoves() : [];
  const setup = fromHere ? Math.min(game.setup, moves.length) : 0;
  const times = fromHere && game.state ? game.state.times.slice(0, moves.length) : null;
  const rule = fromHere && game.state ? game.state.rule : page.choice.rule();
  return startGame("play", { engine: $("engine").value, person: Number($("colour").value), moves, setup, times, rule });
}

function undo() {
  if (!page.game.state) return undefined;
  return carryOn(page.game.manager.undo());
}

function retry() {
  if (!page.game.state) return undefined;
  return carryOn(page.game.manager.step());
}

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
  stopTimers();
  if (!watching() || page.paused || page.game.thinking()) return;
  page.watchTimer = setTimeout(() => {
    page.watchTimer = null;
    if (watching() && !page.paused && !page.game.thinking()) carryOn(page.game.manager.step());
  }, Number($("speed").value));
}

function watch() {
  return startGame("watch", { black: $("watch-black").value, white: $("watch-white").value, rule: page.choice.rule() });
}

function togglePause() {
  page.paused = !page.paused;
  render();
  if (!page.paused) scheduleStep();
  else stopTimers();
}

function stepOnce() {
  if (!watching()) return hint(page.game.state && page.game.state.result ? "The game is over." : "Step moves a watched game; there is none.");
  stopTimers();
  page.paused = true;
  if (page.game.thinking()) return undefined;
  return carryOn(page.game.manager.step());
}

// ------------------------------------------------------------ records

function importText(text) {
  try {
    page.choice.read(text);
  } catch (e) {
    // A record that does not parse leaves the game on the board as it was.
    return say(e.message);
  }
  return undefined;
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

// The game as records.js writes it: what its record held beyond the moves
// (an SGF's tree, a .psq's footer) and the comments go out again.
function gameRecord(annotations = null) {
  const game = page.game;
  const s = game.state;
  return {
    moves: s.moves, setup: game.setup, times: game.times(), rule: s.rule, black: game.name(1), white: game.name(2),
    result: game.result(), comments: s.comments || {}, sgf: s.record ? s.record.sgf : null,
    footer: s.record ? s.record.footer : null, annotations,
  };
}

// A variation of the game's SGF taken up as a game of its own, shown at its first move.
function enterVariation(record, shown, error) {
  if (!record) return say(error);
  startGame("review", { record });
  return showMove(shown);
}

function exportGame() {
  const game = page.game;
  if (!game.state) return hint("Nothing to export yet.");
  const format = $("export-format").value;
  let annotations = null;
  if (format === "sgf" && $("export-review").checked) {
    annotations = page.review ? page.review.annotations() : null;
    if (!annotations) return hint("Review the game first (Review the game), then export it with its review.");
  }
  const text = exportRecord(format, gameRecord(annotations));
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
  link.download = exportName(format, game.playerName(1), game.playerName(2), new Date());
  document.body.appendChild(link);
  link.click();
  link.remove();
  $("import-text").value = text;
  return undefined;
}

// ------------------------------------------------------------ start

function playTyped() {
  const m = /^\s*(\d{1,2})\s*,\s*(\d{1,2})\s*$/.exec($("move-input").value);
  if (!m) return hint("Type a move as x,y, both 0 to 19.");
  $("move-input").value = "";
  return playAt(Number(m[1]), Number(m[2]));
}

function cursorWords(cell) {
  if (!cell) return "";
  const stone = page.game.stones().find((s) => s.x === cell[0] && s.y === cell[1]);
  if (stone) return cell.join(",") + ": " + COLOUR[stone.colour].toLowerCase() + " stone";
  return cell.join(",") + ": empty";
}

function fillEngines(info) {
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
  // No server behind the page: Quorna plays in it, and only Quorna. (The
  // built site shows the note from the start, so that nothing moves.)
  if (!info.server) $("engine-note").hidden = false;
}

// The game the address names (after a reload or Back), else this tab's last one.
function resume() {
  const named = gameInAddress();
  const id = named || page.store.current();
  if (!id || id === page.game.id) return;
  const game = page.store.load(id);
  if (game) return enterGame(game);
  if (named) {
    setAddress(null);
    hint("The game in the address is not kept in this browser; start a new one.");
  }
}

async function start() {
  page.drawing = new BoardDrawing($("board"));
  page.moveList = new MoveList($("move-list"), showMove);
  page.notes = new Notes({ save: (game) => page.store.save(game), enter: enterVariation, record: () => gameRecord() });
  page.input = new Input(page.drawing, {
    play: playAt,
    // A tap: a cell that can be played is previewed; one that cannot (an
    // imported game, a finished one) is explained where the finger is.
    preview: (cell) => {
      const about = cell && page.view ? page.view.summary(cell) : "";
      const why = cell ? canPlay() : null;
      page.preview = why ? null : cell;
      if (!cell) page.message.clear();
      else if (!why) hint("Tap " + cell.join(",") + " again to play there" + (about ? " (" + about + ")" : "") + ".");
      else hint(about ? cell.join(",") + " is " + about : why);
      if (page.view) page.view.explain(cell);
      render();
      return page.preview !== null;
    },
    // The breakdown follows the pointer, else the tapped cell, else the cursor.
    hover: (cell) => page.view && page.view.explain(cell || page.preview || page.input.cursor),
    cursor: (cell) => {
      $("cursor-say").textContent = cursorWords(cell);
      if (cell && page.view) page.view.explain(cell);
    },
    start: () => {
      const moves = page.game.positionMoves();
      return moves.length ? moves[moves.length - 1] : [10, 10];
    },
    step: showMove,
    moves: () => page.game.length,
    shown: () => page.game.shown,
  });
  $("new-game").addEventListener("click", () => newPlay(false));
  $("fault-new").addEventListener("click", () => newPlay(false));
  $("play-here").addEventListener("click", () => newPlay(true));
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
  page.choice = new GameChoice({ open: (record) => startGame("review", { record }) });
  $("import").addEventListener("click", () => importText($("import-text").value));
  $("import-file").addEventListener("change", importFile);
  $("export").addEventListener("click", exportGame);
  // A control used is a new moment: what the message line said is done with.
  document.addEventListener("click", (e) => {
    if (e.target instanceof Element && e.target.closest("button, select, input, summary, #move-list")) {
      page.message.clear();
      renderMessage();
    }
  }, true);

  page.engines = await findEngines();
  if (!page.engines) {
    $("status").textContent = "No engine is reachable: this page was not served by quorna-board, and it was built without Quorna for the browser.";
    return;
  }
  page.analyser = new Analyser(page.engines.openAnalyse);
  page.review = new ReviewPanel({
    reviewer: new Analyser(page.engines.openReview, REVIEW_SECONDS),
    analyser: page.engines.analyse ? page.analyser : null,
    show: showMove,
    changed: () => render(),
  });
  page.view = new View(page.analyser, page.drawing, () => render(), (message) => {
    say(message);
    $("view").checked = false;
    render();
  });
  fillEngines(page.engines);
  resume();
  render();
  // Back and Forward between games, and an address typed in.
  window.addEventListener("hashchange", resume);
}

document.addEventListener("DOMContentLoaded", start);
