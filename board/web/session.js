// The game on the board and what a person does with it: entering a game (a
// new one, one watched, one imported, one kept in the browser or named in the
// address), playing, undo and retry, the watch's timer, the move shown, and
// the game's id in the address. It changes the state and says so through its
// hooks; drawing is the page's.
"use strict";

import { newGame } from "./game.js";
import { Manager } from "./manager.js";
import { Shown } from "./shown.js";
import { SIZE } from "./rules.js";
import { WORKER_ENGINE } from "./engines.js";

// Why an engine cannot play on a board of size, or null: Quorna's own engine
// plays 20 by 20 only (it answers START with ERROR to any other size).
export function sizeRefusal(engines, size) {
  if (!size || size === SIZE || !engines.includes(WORKER_ENGINE)) return null;
  return WORKER_ENGINE + "'s own engine plays " + SIZE + " by " + SIZE + " only; on " + size + " by " + size +
    " choose another engine (through quorna-board) or two people on one board";
}

// The game's id in an address's hash (#game=ID), or null.
export function gameInAddress(hash) {
  const m = /(?:^#|&)game=([0-9A-Za-z_-]+)/.exec(hash);
  return m ? m[1] : null;
}

// Writing the move shown waits this long, so that stepping through a game
// does not write it to storage at every step.
const KEEP_MS = 400;

export class Session {
  // engines: engines.js's answer; store: a GameStore. Hooks: changed() after
  // any change of state; moved(game) after a change of the game itself;
  // entered(game) when a game takes the board; error(text) and hint(text)
  // for the message line; speed(): ms between a watched game's moves;
  // forbidden(moves, size): Black's forbidden cells under renju (analyser.js),
  // or null where the page has no quorna-analyse.
  constructor({ engines, store, changed, moved = () => {}, entered = () => {}, error, hint, speed, forbidden = null }) {
    this.engines = engines;
    this.forbidden = forbidden;
    this.store = store;
    this.hooks = { changed, moved, entered, error, hint, speed };
    this.game = new Shown();
    this.preview = null;    // the cell a tap shows before a second tap plays it
    this.paused = false;
    this.watchTimer = null;
    this.keepTimer = null;
  }

  get state() { return this.game.state; }

  // A game takes the board; the old one's engines are sent END.
  enter(game) {
    this.stopWatch();
    if (this.game.manager) this.game.manager.close();
    this.keep();
    this.preview = null;
    this.paused = false;
    const manager = new Manager(game, { open: this.engines.open, changed: (g) => this.gameChanged(g), forbidden: this.forbidden });
    this.game.take(game, manager);
    this.store.save(game);
    setAddress(game.id);
    this.hooks.entered(game);
    this.hooks.changed();
    return this.carryOn(manager.resume());
  }

  // After each change of the game: kept in storage, followed by the board.
  gameChanged(game) {
    if (game !== this.state) return;
    this.game.follow();
    game.shown = this.game.shown;
    this.store.save(game);
    this.hooks.changed();
    this.hooks.moved(game);
  }

  // The move shown written with the game, now (before a reload, another game).
  keep() {
    if (this.keepTimer) clearTimeout(this.keepTimer);
    this.keepTimer = null;
    const game = this.state;
    if (!game || game.shown === this.game.shown) return;
    game.shown = this.game.shown;
    this.store.save(game);
  }

  // Runs an action of the manager; a refusal is said, and watching goes on.
  carryOn(action) {
    const game = this.state;
    return action.then(() => {}, (e) => {
      if (game === this.state) this.hooks.error(e.message);
    }).finally(() => {
      if (game !== this.state) return;
      this.hooks.changed();
      this.scheduleStep();
    });
  }

  // Why the person cannot play on the board now, or null when they can: the
  // manager's reason, else the board's own (it shows an earlier move).
  whyNot() {
    const game = this.game;
    if (!game.state) return "Start a game first (New game).";
    return game.manager.whyNot() || (game.atEnd ? null : "Go to the last move (>|) to play on.");
  }

  play(x, y) {
    const why = this.whyNot();
    if (why) return this.hooks.hint(why);
    this.preview = null;
    return this.carryOn(this.game.manager.play(x, y));
  }

  start(mode, options) {
    let game;
    try {
      game = newGame(mode, options);
    } catch (e) {
      return this.hooks.error(e.message);
    }
    return this.enter(game);
  }

  // A new game against engine (none: two people at the board), the person
  // playing colour, under rule on a board of size, the engine on clock
  // ({turn, match}); from the position shown with fromHere, under that game's
  // rule and on its board; from a position set up by hand with position
  // ({moves, setup, first}, setup_board.js's setupPosition).
  newPlay(engine, colour, fromHere, rule, clock = null, size = SIZE, position = null) {
    const game = this.game;
    const here = fromHere && game.state;
    const moves = position ? position.moves : here ? game.positionMoves() : [];
    const setup = position ? position.setup : here ? Math.min(game.setup, moves.length) : 0;
    const first = position ? position.first : here ? game.first : undefined;
    const times = here && !position ? game.state.times.slice(0, moves.length) : null;
    const board = here && !position ? game.state.size || SIZE : size;
    // A foul is no five, so only the game knows it ended there.
    const result = game.state && game.state.result;
    if (here && !position && game.atEnd && result && result.foul) {
      return this.hooks.error("that position is already decided (Black's foul); step back to play on");
    }
    const refused = engine ? sizeRefusal([engine], board) : null;
    if (refused) return this.hooks.error(refused);
    return this.start("play", {
      engine, person: colour, moves, setup, first, times, rule: here && !position ? game.state.rule : rule, clock, size: board,
    });
  }

  undo() {
    if (!this.state) return undefined;
    return this.carryOn(this.game.manager.undo());
  }

  retry() {
    if (!this.state) return undefined;
    return this.carryOn(this.game.manager.step());
  }

  // The board shows the first n moves; kept with the game a moment later.
  show(n) {
    const game = this.game;
    if (!game.state) return;
    game.shown = Math.max(game.setup, Math.min(game.length, n));
    this.hooks.changed();
    if (this.keepTimer) clearTimeout(this.keepTimer);
    this.keepTimer = setTimeout(() => this.keep(), KEEP_MS);
  }

  // ---------------------------------------------------------- watching

  watching() {
    const s = this.state;
    return Boolean(s && s.mode === "watch" && !s.result && !s.fault);
  }

  stopWatch() {
    if (this.watchTimer) clearTimeout(this.watchTimer);
    this.watchTimer = null;
  }

  scheduleStep() {
    this.stopWatch();
    if (!this.watching() || this.paused || this.game.thinking()) return;
    this.watchTimer = setTimeout(() => {
      this.watchTimer = null;
      if (this.watching() && !this.paused && !this.game.thinking()) this.carryOn(this.game.manager.step());
    }, this.hooks.speed());
  }

  watch(black, white, rule, clock = null, size = SIZE) {
    const refused = sizeRefusal([black, white], size);
    if (refused) return this.hooks.error(refused);
    return this.start("watch", { black, white, rule, clock, size });
  }

  togglePause() {
    this.paused = !this.paused;
    this.hooks.changed();
    if (this.paused) this.stopWatch();
    else this.scheduleStep();
  }

  stepOnce() {
    if (!this.watching()) {
      return this.hooks.hint(this.state && this.state.result ? "The game is over." : "Step moves a watched game; there is none.");
    }
    this.stopWatch();
    this.paused = true;
    if (this.game.thinking()) return undefined;
    return this.carryOn(this.game.manager.step());
  }

  // ---------------------------------------------------------- the address

  // The game the address names (after a reload or Back), else this tab's last one.
  async resume() {
    const named = gameInAddress(location.hash);
    const id = named || this.store.current();
    if (!id || id === this.game.id) return;
    const game = await this.store.load(id);
    if (game) {
      try {
        this.enter(game);
      } catch (e) {
        // A game that passed the store's checks yet cannot be shown leaves the page usable.
        this.game.clear();
        this.hooks.error("The game kept in this browser cannot be shown (" + e.message + "); start a new one");
      }
      return;
    }
    if (named) setAddress(null);
    if (this.store.unreadable) {
      this.hooks.error("The game kept in this browser cannot be read (" + this.store.unreadable + "); it is set aside and the page starts empty");
    } else if (named) {
      this.hooks.hint("The game in the address is not kept in this browser; start a new one.");
    }
  }
}

// Replaced, not pushed: Back leaves the page rather than stepping through old games.
function setAddress(id) {
  const hash = id ? "#game=" + id : "";
  if (location.hash !== hash) history.replaceState(null, "", location.pathname + location.search + hash);
}
