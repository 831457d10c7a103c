// What people wrote on a game: the comment at the position shown, which a
// person can write or change, and the variations an SGF has there, which can
// be entered (the game's tree kept whole, with the comments written so far).
"use strict";

import { exportRecord, parseRecord, sgfLine, sgfRecord } from "./records.js";
import { sideNames } from "./words.js";

const $ = (id) => document.getElementById(id);

export class Notes {
  // save(): keep the game after a comment changed; enter(record, shown,
  // error, from): take up a variation's record and show its position
  // `shown`, from being the game it was taken from; record(): the game as
  // exportRecord takes it.
  constructor({ save, enter, record }) {
    this.save = save;
    this.enter = enter;
    this.record = record;
    this.game = null;
    this.at = null;   // the game and position the comment box shows
    $("comment").addEventListener("input", () => this.edited());
    $("variation-list").addEventListener("click", (event) => {
      const button = event.target.closest("button[data-branch]");
      if (button) this.take(Number(button.dataset.branch), Number(button.dataset.option));
    });
  }

  render(game) {
    this.game = game;
    const s = game.state;
    $("notes").hidden = !s;
    if (!s) return;
    const at = s.id + ":" + game.shown;
    const box = $("comment");
    if (this.at !== at) {
      this.at = at;
      // A person typing keeps their text; the box follows the board otherwise.
      box.value = (s.comments || {})[game.shown] || "";
      $("comment-at").textContent = game.shown === game.setup ? "the start" : "move " + (game.shown - game.setup);
      // Made once a position, so that a button is never replaced under a finger.
      this.renderVariations(game);
    }
  }

  edited() {
    const s = this.game && this.game.state;
    if (!s) return;
    if (!s.comments) s.comments = {};
    const text = $("comment").value;
    if (text.trim()) s.comments[this.game.shown] = text;
    else delete s.comments[this.game.shown];
    this.save(s);
  }

  // The branches of the game's SGF at the move shown: the moves that the
  // tree has instead of it, each a button, the line taken marked.
  renderVariations(game) {
    const s = game.state;
    const list = $("variation-list");
    const sgf = s.record && s.record.sgf;
    const here = sgf ? sgfLine(sgf.tree, sgf.path).branches
      .map((b, k) => ({ ...b, k })).filter((b) => game.setup + b.at + 1 === game.shown) : [];
    $("variations").hidden = !here.length;
    list.replaceChildren();
    const names = sideNames(s);
    for (const branch of here) {
      branch.options.forEach((first, option) => {
        const item = document.createElement("li");
        const button = document.createElement("button");
        button.type = "button";
        button.dataset.branch = branch.k;
        button.dataset.option = option;
        const words = first ? names[first[0]] + " " + first[1] + "," + first[2] : "no move";
        const taken = option === branch.chosen;
        button.textContent = (option === 0 ? "Main line: " : "Variation " + option + ": ") + words + (taken ? " (shown)" : "");
        button.disabled = taken;
        item.appendChild(button);
        list.appendChild(item);
      });
    }
  }

  // Takes option at the k-th branch; the rest of the line is its main line.
  take(k, option) {
    const s = this.game.state;
    const sgf = s.record.sgf;
    let tree = sgf.tree;
    try {
      // The comments written so far go into the tree first, so that none is lost on the way.
      tree = parseRecord(exportRecord("sgf", this.record())).sgf.tree;
      const path = sgfLine(tree, sgf.path).branches.map((b) => b.chosen).slice(0, k).concat([option]);
      const record = sgfRecord(tree, path);
      // The record's result (RE, at its root) is its main line's: another
      // line's is what its own moves decide, a five or none.
      if (path.some((o) => o !== 0)) record.result = null;
      const branch = sgfLine(tree, path).branches[k];
      this.enter(record, Math.min(record.moves.length, record.setup + branch.at + 1), null, s);
    } catch (e) {
      this.enter(null, 0, "That variation cannot be played: " + e.message);
    }
  }
}
