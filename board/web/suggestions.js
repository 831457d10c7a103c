// Suggestions for a reviewed game from any engine the page can reach: the
// position before each player's move sent whole (BOARD) to one conversation
// under the chosen time a move, the engine's move kept as its suggestion.
// A suggestion is an opinion: it is never a loss, only "the engine would play
// this", and how often a player's move was the engine's.
"use strict";

import { Conversation } from "./conversation.js";
import { BLACK, WHITE, SIZE, coloursOf, replay } from "./rules.js";

// The time a move an engine may be given, in seconds: a tenth at least, a
// minute at most.
export const SUGGEST_SECONDS = { min: 0.1, max: 60, start: 1 };

export class Suggester {
  // open(name): a pipe to the engine of that name (engines.js's open).
  constructor(open) {
    this.open = open;
    this.talk = null;
    this.stopped = false;
  }

  // The engine's move before each of moves[setup..]: {index: [x, y]} by the
  // move's index, progress(done, all) after each. Stop() ends it early: what
  // was found by then is the answer. A fault of the engine ends it with the
  // fault, the moves found attached (fault.found). log(dir, line, ms): the
  // conversation, line by line, as Conversation logs it.
  // first: the side to move after the setup stones that carry their colour.
  async run(name, moves, { setup = 0, first = BLACK, rule, seconds = SUGGEST_SECONDS.start, progress = () => {}, log = () => {} }) {
    this.stopped = false;
    const found = {};
    const all = moves.length - setup;
    try {
      const pipe = await this.open(name);
      this.talk = new Conversation(pipe, { moveSeconds: seconds, log });
      await this.talk.start({ rule });
      for (let i = setup; i < moves.length && !this.stopped; i++) {
        const before = moves.slice(0, i);
        const { move } = await this.talk.ask(before, replay(before, rule, SIZE, first).board, true, null, first);
        found[i] = move;
        progress(i - setup + 1, all);
      }
    } catch (fault) {
      if (!this.stopped) {
        fault.found = found;
        throw fault;
      }
    } finally {
      if (this.talk) this.talk.end();
      this.talk = null;
    }
    return found;
  }

  stop() {
    this.stopped = true;
    if (this.talk) this.talk.kill();
  }
}

// The suggestions to keep after a run: the new ones added to the old when
// they are the same engine's at the same time a move, else whichever set
// covers more moves (the new one on a tie), so that a run stopped early
// never throws away an earlier, fuller set. Each: {engine, seconds, found}.
export function kept(old, fresh) {
  if (!old) return fresh;
  if (old.engine === fresh.engine && old.seconds === fresh.seconds) return { ...fresh, found: { ...old.found, ...fresh.found } };
  return Object.keys(fresh.found).length >= Object.keys(old.found).length ? fresh : old;
}

// How often each player's move was the engine's: {1: {same, asked}, 2: ...}
// over the moves with a suggestion (first: as the game has it).
export function agreement(moves, found, first = BLACK) {
  const tally = { [BLACK]: { same: 0, asked: 0 }, [WHITE]: { same: 0, asked: 0 } };
  const colours = coloursOf(moves, first);
  for (const [key, [x, y]] of Object.entries(found)) {
    const i = Number(key);
    if (i >= moves.length) continue;
    const t = tally[colours[i]];
    t.asked++;
    if (moves[i][0] === x && moves[i][1] === y) t.same++;
  }
  return tally;
}
