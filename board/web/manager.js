// The manager of one game: it keeps the game (game.js) and asks its engines
// for moves over pipes, as a Gomocup manager does. Each seat's engine knows
// the game so far; one that knows only part of it (a new pipe after a reload,
// an undo, a fault) is given the whole position as BOARD. A fault is kept in
// the game with its kind and message; the game itself stays as it was.
//
//   const m = new Manager(game, {open: async (engineName) => pipe, changed: (game) => {}})
//   await m.play(x, y)     the person's move, then the engine's reply
//   await m.step()         the engine to move moves (watching, or a retry)
//   await m.undo()         the person's last move and the reply to it go
//   await m.resume()       the engine moves if the game waits for it (after a reload)
//   m.thinking()           the name of the engine asked for a move, or null
//   m.whyNot()             why the person cannot play now, or null when they can
//   m.close()              the engines are sent END; nothing more changes the game
// Each action waits for the one before it. A refused action throws a GameError.
// Under renju a Black move, the person's or an engine's, is judged against
// Black's forbidden cells, which forbidden(moves, size) gives (analyser.js's);
// a move on one ends the game, White winning. Without it no foul is judged,
// and the log says so once.
"use strict";

import { BLACK, WHITE, COLOUR, RENJU, colourAt, foulOf } from "./rules.js";
import { GameError, board, keepMoves, note, personColour, place, resultText, sizeOfGame, timeUsed } from "./game.js";
import { Conversation, EngineFault, MOVE_SECONDS, START_SECONDS, TOLERANCE_SECONDS } from "./conversation.js";

export class Manager {
  constructor(game, { open, changed = () => {}, moveSeconds = MOVE_SECONDS, startSeconds = START_SECONDS,
    toleranceSeconds = TOLERANCE_SECONDS, forbidden = null } = {}) {
    this.game = game;
    this.open = open;
    this.forbiddenOf = forbidden;
    this.unjudged = false;   // said once that fouls could not be judged
    this.changed = () => changed(game);
    this.moveSeconds = moveSeconds;
    this.startSeconds = startSeconds;
    this.toleranceSeconds = toleranceSeconds;
    this.seats = { [BLACK]: { talk: null, known: 0 }, [WHITE]: { talk: null, known: 0 } };
    this.asking = null;      // the colour whose engine is asked for a move
    this.closed = false;
    this.queue = Promise.resolve();
  }

  // One action at a time, in order.
  exclusive(work) {
    const run = this.queue.then(() => (this.closed ? undefined : work()));
    this.queue = run.catch(() => {});
    return run;
  }

  thinking() {
    return this.asking === null ? null : this.game.players[this.asking].engine;
  }

  // Whether the engine to move should be asked now, unasked.
  waitsForEngine() {
    const g = this.game;
    return g.mode !== "review" && !g.result && !g.fault && Boolean(g.players[g.to_move].engine);
  }

  // The one place that says whether the person may play: the page shows its
  // answer as a hint, and play() refuses with it.
  whyNot() {
    const g = this.game;
    if (g.mode === "review") return "this imported game is for stepping through; Play from here plays on from the move shown";
    if (g.mode !== "play") return "this game is between two engines; New game plays one yourself";
    if (g.result !== null) return "the game is over: " + resultText(g);
    if (this.asking !== null) return this.thinking() + " is thinking; your move can follow its reply";
    const engine = g.players[g.to_move].engine;
    if (engine) return "it is " + engine + "'s turn" + (g.fault ? "; it failed, so retry it or start a new game" : ", not yours");
    return null;
  }

  play(x, y) {
    // Asked at once, so that a move made while the engine thinks is refused
    // rather than played after its reply.
    const why = this.whyNot();
    if (why) return Promise.reject(new GameError(why));
    return this.exclusive(async () => {
      const g = this.game;
      const now = this.whyNot();
      if (now) throw new GameError(now);
      place(g, x, y, null, await this.foul(x, y));
      this.changed();
      // Two people at one board: nobody to ask.
      if (g.result !== null) this.endEngines();
      else if (this.waitsForEngine()) await this.engineMove();
    });
  }

  step() {
    return this.exclusive(async () => {
      const g = this.game;
      if (g.mode === "review") throw new GameError("an imported game has no engines; use Play from here");
      if (g.result !== null) throw new GameError("the game is over: " + resultText(g));
      if (!g.players[g.to_move].engine) throw new GameError("it is your turn");
      await this.engineMove();
    });
  }

  resume() {
    return this.exclusive(async () => {
      if (this.game.mode === "play" && this.waitsForEngine()) await this.engineMove();
    });
  }

  undo() {
    return this.exclusive(async () => {
      const g = this.game;
      if (g.mode !== "play") throw new GameError("only a game against an engine has Undo");
      // Back to just before the person's last move: it goes, and the reply after it.
      // Two people at one board take back the last move, whoever made it.
      const person = personColour(g);
      let keep = g.moves.length - 1;
      while (person && keep >= g.setup && colourAt(g.moves, keep, g.first) !== person) keep--;
      if (keep < g.setup) throw new GameError("there is no move of yours to take back");
      this.endEngines();
      keepMoves(g, keep);
      note(g, "board", "(undo: " + keep + " moves remain; each engine starts afresh)");
      this.changed();
    });
  }

  // The reason a move to x,y by the side to move is a foul, or null: only a
  // Black move under renju can be one.
  async foul(x, y) {
    const g = this.game;
    if (g.rule !== RENJU || g.to_move !== BLACK) return null;
    let cells = null;
    try {
      cells = this.forbiddenOf ? await this.forbiddenOf(g.moves, sizeOfGame(g), g.first) : null;
    } catch (e) {
      if (!this.unjudged) note(g, "board", "(Black's fouls could not be judged: " + e.message + ")");
      this.unjudged = true;
      return null;
    }
    if (cells === null) {
      if (!this.unjudged) note(g, "board", "(Black's fouls are not judged here: quorna-analyse is missing)");
      this.unjudged = true;
      return null;
    }
    const found = foulOf(board(g), x, y, cells, g.rule);
    return found ? found.reason || "foul" : null;
  }

  close() {
    this.closed = true;
    this.endEngines();
  }

  endEngines() {
    for (const seat of Object.values(this.seats)) {
      if (seat.talk) seat.talk.end();
      seat.talk = null;
      seat.known = 0;
    }
  }

  // Asks the engine to move for the colour to move and places its stone.
  async engineMove() {
    const g = this.game;
    const colour = g.to_move;
    const seat = this.seats[colour];
    const engine = g.players[colour].engine;
    const label = engine + " (" + COLOUR[colour].toLowerCase() + ")";
    g.fault = null;
    this.asking = colour;
    this.changed();
    let talk = seat.talk;
    try {
      // A pipe that ended between questions (the relay's idle limit, a lost
      // connection) is no fault: a fresh one is given the position.
      const knows = talk !== null && !talk.over && talk.gone === null && g.moves.length > 0 &&
        seat.known === g.moves.length - 1;
      if (!knows) {
        if (talk) talk.end();
        seat.talk = talk = null;
        const pipe = await this.open(engine).catch((e) => {
          throw new EngineFault("start", "the engine could not be started: " + e.message);
        });
        if (this.closed) {
          pipe.close();
          return;
        }
        // The game's own clock, else the manager's turn time alone.
        talk = seat.talk = new Conversation(pipe, {
          moveSeconds: g.clock ? g.clock.turn : this.moveSeconds,
          matchSeconds: g.clock ? g.clock.match : null,
          startSeconds: this.startSeconds,
          toleranceSeconds: this.toleranceSeconds,
          log: (dir, line, ms) => note(g, label, line, dir, ms),
        });
        await talk.start({ rule: g.rule, size: sizeOfGame(g) });
      }
      // The match time counts every move of the engine's in the game, those
      // made before this conversation began (a reload, an undo) too.
      const { move: [x, y], ms } = await talk.ask(g.moves, board(g), !knows, timeUsed(g, colour), g.first);
      if (this.closed) return;
      const foul = await this.foul(x, y);
      if (this.closed) return;
      seat.known = g.moves.length + 1;
      place(g, x, y, ms, foul);
      if (g.result !== null) this.endEngines();
    } catch (fault) {
      if (this.closed) return;
      if (!(fault instanceof EngineFault)) throw fault;
      g.fault = { engine, colour, kind: fault.kind, message: fault.message, last_line: talk ? talk.lastLine : null };
      note(g, label, "fault: " + fault.message);
      if (talk) talk.kill();
      seat.talk = null;
    } finally {
      this.asking = null;
      if (!this.closed) this.changed();
    }
  }
}
