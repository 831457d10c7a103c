// Games in and out of the page: a record opened or pasted becomes an
// imported game, and the game shown goes out as SGF, .psq or BOARD lines
// (records.js reads and writes them). An import that fails says why beside
// the import control, where the person is looking, and on the message line.
"use strict";

import { sentence } from "./messages.js";
import { NOT_A_RECORD, RecordError, exportRecord, exportName, tooLarge } from "./records.js";

const $ = (id) => document.getElementById(id);

export class Files {
  // session: session.js's; choice: game_choice.js's, which reads a file's
  // games under the import's rule and opens the one chosen; error(text),
  // hint(text): the message line; annotations(): the review's SGF
  // annotations of the game shown, or null.
  constructor({ session, choice, error, hint, annotations }) {
    this.session = session;
    this.choice = choice;
    this.error = error;
    this.hint = hint;
    this.annotations = annotations;
  }

  // A record that does not parse leaves the game on the board as it was. A
  // file's text goes in the text box, to be mended there, unless it is no
  // record at all.
  importText(text, fromFile = false) {
    try {
      this.choice.read(text);
    } catch (e) {
      if (fromFile) $("import-text").value = e.message.startsWith(NOT_A_RECORD) ? "" : text;
      this.besideImport(e.message);
      return this.error(e.message);
    }
    if (fromFile) $("import-text").value = text;
    return undefined;
  }

  importFile(file) {
    if (!file) return;
    // Refused before it is read: a file of hundreds of MB would hold the tab.
    const why = tooLarge(file.size);
    if (why) {
      this.besideImport(why);
      this.error(why);
      return;
    }
    const reader = new FileReader();
    reader.onload = () => this.importText(String(reader.result), true);
    reader.readAsText(file);
  }

  besideImport(text) {
    const box = $("import-error");
    box.textContent = sentence(text);
    box.hidden = !text;
  }

  // The game as records.js writes it: what its record held beyond the moves
  // (an SGF's tree, a .psq's footer) and the comments go out again.
  gameRecord(annotations = null) {
    const game = this.session.game;
    const s = game.state;
    return {
      moves: s.moves, setup: game.setup, first: game.first, times: game.times(), rule: s.rule, size: s.size,
      black: game.name(1), white: game.name(2),
      result: game.result(), comments: s.comments || {}, sgf: s.record ? s.record.sgf : null,
      footer: s.record ? s.record.footer : null, annotations,
    };
  }

  // A variation of the game's SGF taken up as a game of its own, shown at its first move.
  enterVariation(record, shown, error) {
    if (!record) return this.error(error);
    this.session.start("review", { record });
    return this.session.show(shown);
  }

  exportGame(format, withReview) {
    const game = this.session.game;
    if (!game.state) return this.hint("Nothing to export yet.");
    let annotations = null;
    if (format === "sgf" && withReview) {
      annotations = this.annotations();
      if (!annotations) return this.hint("Review the game first (Review the game), then export it with its review.");
    }
    let text;
    try {
      text = exportRecord(format, this.gameRecord(annotations));
    } catch (e) {
      if (!(e instanceof RecordError)) throw e;
      return this.error("Not exported: " + e.message);
    }
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
    link.download = exportName(format, game.playerName(1), game.playerName(2), new Date());
    document.body.appendChild(link);
    link.click();
    link.remove();
    $("import-text").value = text;
    return undefined;
  }
}
