// quorna-board's page: its start and the wiring of its events. The game and
// what a person does with it are session.js's, files in and out files.js's,
// the status and the message line status.js's, Quorna's view view.js's, the
// review review_panel.js's, practice practice_panel.js's and an engine's
// suggestions suggest_panel.js's (each loaded when first asked for). A change of state
// calls update(): questions to quorna-analyse start there, and the page is
// drawn once in the next animation frame by render(), which only draws.
"use strict";

import { findEngines } from "./engines.js";
import { BoardDrawing } from "./draw.js";
import { BLACK, COLOUR, FOUL_WORDS, RENJU, SIZE } from "./rules.js";
import { MoveList } from "./shown.js";
import { Session } from "./session.js";
import { Analyser, REVIEW_SECONDS } from "./analyser.js";
import { GameStore, practiceOpen } from "./storage.js";
import { personColour } from "./game.js";
import { sideNames } from "./words.js";
import { Input } from "./input.js";
import { Files } from "./files.js";
import { GameChoice } from "./game_choice.js";
import { Notes } from "./notes.js";
import { ERROR, HINT, StatusLine } from "./status.js";

// The modules have loaded: the classic script's word on a page that cannot
// load them is not needed.
clearTimeout(window.quornaLoading);
window.quornaStarted = true;

const $ = (id) => document.getElementById(id);

// The page's parts, one object; render() draws them.
const page = {
  engines: null,     // engines.js's answer: names and how to open a pipe
  analyser: null,
  choice: null,      // the rule of a new game, the rule and the game of an import
  store: new GameStore(),
  session: null,
  drawing: null,
  view: null,
  review: null,      // the review's panel, once loaded
  reviewLoading: null,
  practice: null,    // the practice's panel, once loaded; while it runs the board is its
  practiceLoading: null,
  suggest: null,     // the suggestions' panel, once loaded
  suggestLoading: null,
  notes: null,
  input: null,
  moveList: null,
  files: null,
  status: new StatusLine(),
  frame: null,       // the animation frame that will draw, if one is asked for
  setup: null,       // the position being set up by hand (setup_board.js), while it is
  forbidden: { key: null, cells: null },   // Black's forbidden cells in the position shown, under renju
};
window.page = page;   // for a look from the browser's console

const shown = () => page.session.game;
const sizeShown = () => (shown().state && shown().state.size) || SIZE;
// A word on the message line, drawn with the rest in the next frame.
function say(text, kind = ERROR) {
  page.status.say(text, kind, shown());
  update();
}
const hint = (text) => say(text, HINT);

// ------------------------------------------------------------ a change, then a frame

function update({ viewAgain = false } = {}) {
  const game = shown();
  // Practice has the board: Quorna's view, of the game's position, steps aside.
  const practising = Boolean(page.practice && page.practice.active);
  if (page.view) page.view.sync(game, $("view").checked && !practising && !page.setup, viewAgain);
  if (page.review) page.review.sync(game);
  syncForbidden(game);
  if (page.frame !== null) return;
  // A hidden tab draws no frames; its page is drawn at once instead.
  const draw = () => {
    page.frame = null;
    render();
  };
  page.frame = document.hidden ? setTimeout(draw, 0) : requestAnimationFrame(draw);
}

// ------------------------------------------------------------ Black's forbidden cells

// quorna-analyse's answers on Black's forbidden cells, by position (its size
// and moves): the board's marks and the manager's referee ask the same.
const forbiddenAsked = new Map();
const FORBIDDEN_KEPT = 16;

function forbiddenAt(moves, size, first) {
  const key = size + ":" + first + ":" + moves.map((m) => m.join(",")).join(" ");
  if (!forbiddenAsked.has(key)) {
    if (forbiddenAsked.size >= FORBIDDEN_KEPT) forbiddenAsked.delete(forbiddenAsked.keys().next().value);
    const asked = page.analyser.forbidden(moves, size, first);
    asked.catch(() => forbiddenAsked.delete(key));
    forbiddenAsked.set(key, asked);
  }
  return forbiddenAsked.get(key);
}

// The marks follow the position shown: under renju with Black to move.
function syncForbidden(game) {
  const state = game.state;
  const moves = state ? game.positionMoves() : [];
  const wanted = state && state.rule === RENJU && page.engines.analyse && !page.setup && game.colour(moves.length) === BLACK &&
    !(game.atEnd && game.result());
  const key = wanted ? sizeShown() + ":" + game.first + ":" + moves.map((m) => m.join(",")).join(" ") : null;
  if (key === page.forbidden.key) return;
  page.forbidden = { key, cells: null };
  if (!key) return;
  forbiddenAt(moves, sizeShown(), game.first).then((cells) => {
    if (page.forbidden.key !== key) return;
    page.forbidden.cells = cells;
    update();
  }, (e) => {
    if (page.forbidden.key === key) say("Black's forbidden cells could not be found: " + e.message);
  });
}

function render() {
  const game = shown();
  const session = page.session;
  const extra = page.review ? page.review.render(game) : { choice: null, line: null };
  renderReviewedLine(game);
  if (!page.review) $("review-run").disabled = !game.state || game.length - game.setup < 1;
  $("practice-start").disabled = !(game.state && game.state.review);
  if (page.suggest) page.suggest.render(game);
  else $("suggest-run").disabled = !game.state || game.length - game.setup < 1;
  if (page.practice) page.practice.render();
  const practising = Boolean(page.practice && page.practice.active);
  // A position set up by hand has the board, then practice, then the game.
  const setting = Boolean(page.setup);
  const scene = setting ? page.setup.scene() : practising ? practiceScene() : gameScene(game, extra);
  page.drawing.setSize(scene.size);
  page.drawing.setForbidden(scene.forbidden || null, FOUL_WORDS);
  page.drawing.setStones(scene.stones, scene.five);
  page.drawing.setLine(scene.line || null);
  page.drawing.setChoice(scene.choice || null);
  page.drawing.setLast(scene.last ? [scene.last.x, scene.last.y] : null);
  page.drawing.setNumbers($("numbers").checked);
  page.drawing.setPreview(scene.preview, scene.colour);
  const cursor = page.input ? page.input.shownCursor() : null;
  page.drawing.setCursor(cursor);
  const said = cursorWords(cursor);
  if ($("cursor-say").textContent !== said) $("cursor-say").textContent = said;
  if (page.view) page.view.render(game, !practising && !setting && $("cell-values").checked);
  if (!practising && !setting) {
    page.moveList.render(game);
    page.notes.render(game);
  }
  page.status.render(game, session);
  if (setting) $("status").textContent = scene.words;
  else if (practising) $("status").textContent = page.practice.headline();
  document.body.classList.toggle("over", scene.over);
}

// ------------------------------------------------------------ a position set up by hand

function startSetup() {
  if (page.setup) return;
  import("./setup_board.js").then(({ SetupBoard, SetupPanel }) => {
    const game = shown();
    // From the position shown, on its board; with no game, an empty board of the size chosen.
    const board = game.state ? new SetupBoard(sizeShown(), game.stones().slice(0, game.shown), game.colour(game.shown))
      : new SetupBoard(page.choice.size());
    page.setup = new SetupPanel(board, {
      size: () => page.choice.size(),
      rule: () => page.choice.rule(),
      play: (size, position) => page.session.newPlay($("engine").value, Number($("colour").value), false, page.choice.rule(),
        clock("turn-time", "match-time"), size, position),
      say,
      changed: () => update(),
      closed: () => {
        page.setup = null;
        update();
      },
    });
    hint("Click a cell to put a stone of the colour chosen under Put; click it again to take it off.");
  }, (e) => say("Setting up could not be loaded: " + e.message));
}

const endSetup = () => page.setup && page.setup.close();

// The engines' clock as the person set it: seconds a move, and for all of
// an engine's moves (0, or empty, for no limit).
const clock = (turn, match) => ({ turn: Number($(turn).value), match: Number($(match).value || 0) });

// The board of the game: a forced line drawn over the position it starts
// from; under renju with Black to move, Black's forbidden cells.
function gameScene(game, extra) {
  const session = page.session;
  const stones = extra.line ? game.stones().slice(0, extra.from) : game.stones();
  const result = game.atEnd && !extra.line ? game.result() : null;
  const played = stones.filter((st) => st.number !== null);
  return { stones, five: result ? result.five : [], line: extra.line, choice: extra.choice, last: played[played.length - 1],
    preview: session.preview && session.whyNot() === null ? session.preview : null,
    colour: game.state ? game.state.to_move : 1, over: !!result, size: sizeShown(), forbidden: page.forbidden.cells };
}

// The board while practising: no line or choice of the review's, on the exercise's board.
function practiceScene() {
  const stones = page.practice.stones();
  const drill = page.practice.drill;
  return { stones, five: page.practice.five(), last: stones[stones.length - 1], preview: page.session.preview,
    colour: stones.length % 2 ? 2 : 1, over: false, size: (drill && drill.size) || SIZE };
}

// A line of a record entered from another: the game whose review is the
// record's, when one was reviewed (its own, or the one it came from's).
function reviewedLineOf(from) {
  if (from.review) return { id: from.id };
  return from.reviewedLine || null;
}

// A review belongs to the line it reviewed: on another line of the record,
// not yet reviewed, the panel says where the review is.
function renderReviewedLine(game) {
  const line = game.state && !game.state.review ? game.state.reviewedLine : null;
  const note = $("review-line-note");
  note.hidden = !line;
  if (line) $("review-line-back").href = "#game=" + line.id;
}

// The board in view, below the sticky header, where it is not already: a
// phone shows it above the panels, so a key moment or a line's stone chosen
// down the page would otherwise change a board off the screen.
function boardIntoView() {
  const board = $("board");
  const box = board.getBoundingClientRect();
  const top = $("top").getBoundingClientRect().bottom;
  if (box.top >= top && box.bottom <= window.innerHeight) return;
  board.scrollIntoView({ block: "start", behavior: "instant" });
}

// ------------------------------------------------------------ the review, when first asked for

function loadReview() {
  if (!page.reviewLoading) {
    page.reviewLoading = import("./review_panel.js").then(({ ReviewPanel }) => {
      page.review = new ReviewPanel({
        reviewer: new Analyser(page.engines.openReview, REVIEW_SECONDS),
        analyser: page.engines.analyse ? page.analyser : null,
        show: (n, intoView) => {
          page.session.show(n);
          if (intoView) boardIntoView();
        },
        changed: () => update(),
        save: (game) => page.store.save(game),
      });
      // The review's words link to the glossary, which the view's module fills.
      page.view.load();
      update();
      return page.review;
    });
    page.reviewLoading.catch((e) => say("The review could not be loaded: " + e.message));
  }
  return page.reviewLoading;
}

// ------------------------------------------------------------ Quorna's view, when first asked for

// Quorna's view (view.js, with its words and the glossary) loads when it is
// first needed: the view turned on, the glossary opened, or a move of
// Quorna's whose tie it may tell. Until then the page asks this stand-in,
// which keeps the cell to explain and shows nothing.
function laterView(make) {
  let view = null;
  let loading = null;
  let focus = null;
  const load = () => {
    if (!loading) {
      loading = import("./view.js").then(({ View }) => {
        view = make(View);
        view.explain(focus);
        update();
        return view;
      });
      loading.catch((e) => say("Quorna's view could not be loaded: " + e.message));
    }
    return loading;
  };
  return {
    load,
    sync: (game, on, fresh) => (view ? view.sync(game, on, fresh) : on && load()),
    render: (game, values) => view && view.render(game, values),
    explain: (cell) => (view ? view.explain(cell) : (focus = cell)),
    summary: (cell) => (view ? view.summary(cell) : ""),
    noteTie: (...args) => load().then((v) => v.noteTie(...args)),
  };
}

// ------------------------------------------------------------ practice, when first asked for

function loadPractice() {
  if (!page.practiceLoading) {
    page.practiceLoading = import("./practice_panel.js").then(({ PracticePanel, PracticeStore }) => {
      page.practice = new PracticePanel({
        analyser: page.analyser,
        reviewer: new Analyser(page.engines.openReview, REVIEW_SECONDS),
        store: new PracticeStore(),
        changed: () => update(),
        intoView: boardIntoView,
      });
      return page.practice;
    });
    page.practiceLoading.catch((e) => say("Practice could not be loaded: " + e.message));
  }
  return page.practiceLoading;
}

function loadSuggest() {
  if (!page.suggestLoading) {
    page.suggestLoading = import("./suggest_panel.js").then(({ SuggestPanel }) => {
      page.suggest = new SuggestPanel({ open: page.engines.open, changed: () => update(), save: (game) => page.store.save(game) });
      return page.suggest;
    });
    page.suggestLoading.catch((e) => say("The suggestions could not be loaded: " + e.message));
  }
  return page.suggestLoading;
}

function practiseReview() {
  const state = shown().state;
  loadPractice().then((practice) => {
    if (!practice.fromReview(state, personColour(state), sideNames(state))) {
      hint("The review proved no mistake with an answer to practise on.");
    }
    update();
  });
}

// ------------------------------------------------------------ start

function playTyped() {
  const m = /^\s*(\d{1,2})\s*,\s*(\d{1,2})\s*$/.exec($("move-input").value);
  if (!m) return hint("Type a move as x,y, both 0 to " + (sizeShown() - 1) + ".");
  $("move-input").value = "";
  page.status.clear();
  if (page.practice && page.practice.active) return page.practice.play(Number(m[1]), Number(m[2]));
  return page.session.play(Number(m[1]), Number(m[2]));
}

function cursorWords(cell) {
  if (!cell) return "";
  const stone = shown().stones().find((s) => s.x === cell[0] && s.y === cell[1]);
  if (stone) return cell.join(",") + ": " + COLOUR[stone.colour].toLowerCase() + " stone";
  return cell.join(",") + ": empty";
}

function fillEngines(info) {
  for (const id of ["engine", "watch-black", "watch-white", "suggest-engine"]) {
    // The page's own choice of no engine (two people on one board) stays last;
    // it is there from the start, the widest, so that filling in moves nothing.
    const last = id === "engine" ? $(id).lastElementChild : null;
    for (const name of info.engines) {
      const option = document.createElement("option");
      option.value = option.textContent = name;
      $(id).insertBefore(option, last);
    }
  }
  if (info.engines.length) $("engine").value = info.engines[0];
  if (!info.analyse) {
    $("view").disabled = true;
    $("view-label").title = "quorna-analyse was not found";
  }
  // No server behind the page: Quorna plays in it, and only Quorna. (The
  // built site shows the note from the start, so that nothing moves.)
  if (!info.server) $("engine-note").hidden = false;
}

// A tap: a cell that can be played is previewed; one that cannot (an
// imported game, a finished one) is explained where the finger is.
function previewCell(cell) {
  const session = page.session;
  if (page.setup) {
    if (cell) page.setup.put(cell[0], cell[1]);
    return false;
  }
  if (page.practice && page.practice.active) {
    session.preview = cell && page.practice.canPlay(cell[0], cell[1]) ? cell : null;
    if (session.preview) hint("Tap " + cell.join(",") + " again to try it.");
    update();
    return session.preview !== null;
  }
  const about = cell && page.view ? page.view.summary(cell) : "";
  const why = cell ? session.whyNot() : null;
  session.preview = why ? null : cell;
  if (!cell) page.status.clear();
  else if (!why) hint("Tap " + cell.join(",") + " again to play there" + (about ? " (" + about + ")" : "") + ".");
  else hint(about ? cell.join(",") + " " + about : why);
  page.view.explain(cell);
  update();
  return session.preview !== null;
}

function wire() {
  const session = page.session;
  const files = page.files;
  page.input = new Input(page.drawing, {
    play: (x, y) => {
      page.status.clear();
      session.preview = null;
      if (page.setup) return page.setup.put(x, y);
      if (page.practice && page.practice.active) return page.practice.play(x, y);
      return session.play(x, y);
    },
    preview: previewCell,
    // The breakdown follows the pointer, else the tapped cell, else the cursor.
    hover: (cell) => {
      page.view.explain(cell || session.preview || page.input.cursor);
      update();
    },
    cursor: (cell) => {
      if (cell) page.view.explain(cell);
      update();
    },
    start: () => {
      const moves = shown().positionMoves();
      const middle = Math.floor((page.setup ? page.setup.size : sizeShown()) / 2);
      return moves.length && !page.setup ? moves[moves.length - 1] : [middle, middle];
    },
    step: (n) => session.show(n),
    moves: () => shown().length,
    shown: () => shown().shown,
  });
  const newPlay = (fromHere) => {
    if (page.setup) endSetup();
    return session.newPlay($("engine").value, Number($("colour").value), fromHere, page.choice.rule(),
      clock("turn-time", "match-time"), page.choice.size());
  };
  $("new-game").addEventListener("click", () => newPlay(false));
  $("fault-new").addEventListener("click", () => newPlay(false));
  $("play-here").addEventListener("click", () => newPlay(true));
  $("undo").addEventListener("click", () => session.undo());
  $("retry").addEventListener("click", () => session.retry());
  $("move-play").addEventListener("click", playTyped);
  $("move-input").addEventListener("keydown", (e) => { if (e.key === "Enter") playTyped(); });
  $("watch").addEventListener("click", () => {
    if (page.setup) endSetup();
    session.watch($("watch-black").value, $("watch-white").value, page.choice.rule(),
      clock("watch-turn-time", "watch-match-time"), page.choice.size());
  });
  $("setup-start").addEventListener("click", () => (page.setup ? endSetup() : startSetup()));
  $("pause").addEventListener("click", () => session.togglePause());
  $("step").addEventListener("click", () => session.stepOnce());
  $("speed").addEventListener("input", () => { $("speed-out").textContent = $("speed").value + " ms"; });
  $("view").addEventListener("change", () => update({ viewAgain: true }));
  for (const id of ["numbers", "cell-values"]) $(id).addEventListener("change", () => update());
  $("first").addEventListener("click", () => session.show(0));
  $("prev").addEventListener("click", () => session.show(shown().shown - 1));
  $("next").addEventListener("click", () => session.show(shown().shown + 1));
  $("last").addEventListener("click", () => session.show(shown().length));
  $("import").addEventListener("click", () => files.importText($("import-text").value));
  $("import-file").addEventListener("change", () => files.importFile($("import-file").files[0]));
  $("export").addEventListener("click", () => files.exportGame($("export-format").value, $("export-review").checked));
  $("review-run").addEventListener("click", () => loadReview().then((review) => review.run()));
  $("practice-start").addEventListener("click", practiseReview);
  $("suggest-run").addEventListener("click", () => {
    const state = shown().state;
    loadSuggest().then((panel) => panel.run(state, $("suggest-engine").value, $("suggest-seconds").value));
  });
  $("suggest-stop").addEventListener("click", () => { if (page.suggest) page.suggest.stop(); });
  $("practice-file").addEventListener("change", () => {
    const file = $("practice-file").files[0];
    loadPractice().then((practice) => practice.openFile(file));
  });
  // A control used is a new moment: what the message line said is done with.
  document.addEventListener("click", (e) => {
    if (e.target instanceof Element && e.target.closest("button, select, input, summary, #move-list")) {
      page.status.clear();
      update();
    }
  }, true);
  // The move shown is written with the game before the page goes.
  window.addEventListener("pagehide", () => session.keep());
  // Back and Forward between games, and an address typed in.
  window.addEventListener("hashchange", () => session.resume());
}

async function start() {
  page.drawing = new BoardDrawing($("board"));
  page.engines = await findEngines();
  if (!page.engines) {
    $("status").textContent = "No engine is reachable: this page was not served by quorna-board, and it was built without Quorna for the browser.";
    return;
  }
  page.analyser = new Analyser(page.engines.openAnalyse);
  page.view = laterView((View) => new View(page.engines.analyse ? page.analyser : null, page.drawing, () => update()));
  $("glossary").addEventListener("toggle", () => page.view.load(), { once: true });
  page.session = new Session({
    engines: page.engines,
    store: page.store,
    changed: () => update(),
    moved: (game) => page.view.noteTie(game, () => game === shown().state,
      (note) => { if (page.status.quiet(shown())) hint(note); }),
    // A failed import's word goes with the game it left alone; a game whose
    // review or suggestions were kept takes their panels up at once.
    entered: (game) => {
      page.files.besideImport("");
      if (page.setup) endSetup();
      // Another game taken up gives it the board, from practice too.
      if (page.practice && page.practice.active) page.practice.stop();
      if (game.review) loadReview();
      if (game.suggestions) loadSuggest();
    },
    error: say,
    hint,
    speed: () => Number($("speed").value),
    forbidden: page.engines.analyse ? forbiddenAt : null,
  });
  // A game the storage refuses (full) stays on the page; its record can still go out.
  page.store.unsaved = () => say("This game could not be saved in the browser (its storage is full): it is kept on this page only. Export it (Export, SGF) to keep it");
  page.moveList = new MoveList($("move-list"), (n) => page.session.show(n));
  // A game of an imported file, once chosen, is the game shown.
  page.choice = new GameChoice({ open: (record) => page.session.start("review", { record }) });
  page.files = new Files({
    session: page.session, choice: page.choice, error: say, hint, annotations: () => (page.review ? page.review.annotations() : null),
  });
  page.notes = new Notes({
    save: (game) => page.store.save(game),
    enter: (record, n, error, from) => {
      page.files.enterVariation(record, n, error);
      const state = page.session.state;
      if (record && from && state !== from) {
        state.reviewedLine = reviewedLineOf(from);
        page.store.save(state);
        update();
      }
    },
    record: () => page.files.gameRecord(),
  });
  wire();
  fillEngines(page.engines);
  page.session.resume();
  // The exercise being practised when the page was left is taken up again.
  if (practiceOpen()) loadPractice().then((practice) => practice.resume() && update());
  update();
}

document.addEventListener("DOMContentLoaded", start);
