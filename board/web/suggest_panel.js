// The review's suggestions from a chosen engine, in the page: the engine and
// the time a move chosen, a progress bar and Stop while it thinks, then for
// the move shown what the engine would have played, and how often each
// player's move was the engine's. Kept with the game (game.suggestions: the
// moves asked about, the engine, the time, its moves), as the review is.
// Loaded when first asked for.
"use strict";

import { SUGGEST_SECONDS, Suggester, agreement, kept } from "./suggestions.js";
import { COLOUR } from "./rules.js";
import { note } from "./game.js";

const $ = (id) => document.getElementById(id);
const sameMoves = (a, b) => a.length === b.length && a.every(([x, y], i) => b[i][0] === x && b[i][1] === y);
const plural = new Intl.PluralRules("en");
const movesWord = (n) => (plural.select(n) === "one" ? "move" : "moves");
const number = new Intl.NumberFormat("en");

export class SuggestPanel {
  // open(name): a pipe to an engine; changed(): the state changed; save(game):
  // keep the game in storage.
  constructor({ open, changed, save }) {
    this.suggester = new Suggester(open);
    this.changed = changed;
    this.save = save;
    this.running = null;   // {done, all} while an engine is asked
    this.said = "";
  }

  async run(state, name, seconds) {
    if (!state || this.running) return;
    const moves = state.moves.slice();
    const setup = state.setup || 0;
    const time = Math.min(SUGGEST_SECONDS.max, Math.max(SUGGEST_SECONDS.min, Number(seconds) || SUGGEST_SECONDS.start));
    const all = moves.length - setup;
    this.running = { done: 0, all };
    this.said = "Asking " + name + ", " + number.format(time) + " s a move…";
    this.changed();
    const label = name + " (suggestions)";
    let found = {};
    try {
      found = await this.suggester.run(name, moves, {
        setup, first: state.first, rule: state.rule, seconds: time,
        progress: (done, all) => { this.running = { done, all }; this.changed(); },
        log: (dir, line, ms) => { note(state, label, line, dir, ms); this.changed(); },
      });
      const count = Object.keys(found).length;
      this.said = count < all ? "Stopped after " + count + " of " + all + " " + movesWord(all) + "." : "";
    } catch (fault) {
      found = fault.found || {};
      note(state, label, "fault: " + fault.message);
      this.said = name + " failed: " + fault.message;
    }
    this.running = null;
    const old = this.kept({ state });
    const fresh = { engine: name, seconds: time, moves, found };
    const chosen = Object.keys(found).length ? kept(old, fresh) : old;
    if (old && chosen === old) {
      this.said += " The earlier suggestions (" + this.byWords(old) + ", " + Object.keys(old.found).length + " of " + all +
        " " + movesWord(all) + ") are kept.";
    }
    if (chosen) state.suggestions = chosen;
    this.save(state);
    this.changed();
  }

  byWords(s) {
    return s.engine + ", " + number.format(s.seconds) + " s a move";
  }

  stop() { this.suggester.stop(); }

  // The game's suggestions when they are of its moves, else null.
  kept(game) {
    const s = game.state && game.state.suggestions;
    return s && s.found && Array.isArray(s.moves) && sameMoves(s.moves, game.state.moves) ? s : null;
  }

  render(game) {
    const running = this.running;
    $("suggest-run").disabled = Boolean(running) || !game.state || game.length - game.setup < 1;
    $("suggest-stop").hidden = !running;
    const bar = $("suggest-progress");
    bar.hidden = !running;
    if (running) {
      bar.max = Math.max(1, running.all);
      bar.value = running.done;
      bar.textContent = running.done + " / " + running.all;
    }
    $("suggest-status").textContent = this.said;
    const s = this.kept(game);
    $("suggest-here").textContent = s ? this.hereWords(game, s) : "";
    $("suggest-tally").textContent = s ? this.tallyWords(game, s) : "";
  }

  hereWords(game, s) {
    const i = game.shown - 1;
    const move = s.found[i];
    if (!move || i < game.setup) return "";
    const played = game.state.moves[i];
    const by = s.engine + " (" + number.format(s.seconds) + " s a move)";
    if (played[0] === move[0] && played[1] === move[1]) return by + " would have played this move too: " + move.join(",") + ".";
    return "Suggestion: " + by + " would have played " + move.join(",") + " instead of " + played.join(",") + ".";
  }

  tallyWords(game, s) {
    const tally = agreement(s.moves, s.found, game.state.first);
    return [1, 2].filter((c) => tally[c].asked).map((c) => (game.name(c) || COLOUR[c]) + " played " + s.engine +
      "'s move on " + tally[c].same + " of " + tally[c].asked + " " + movesWord(tally[c].asked)).join("; ") + ".";
  }
}
