// What a person chooses about a game before it starts: the rule and the board
// of a new game (played or watched), the rule an imported record is read
// under (as it says, or one chosen), and which game of a collection to open,
// since a tournament manager writes a whole match into one SGF file.
"use strict";

import { RULES, SIZE, MIN_SIZE, MAX_SIZE, ruleWords } from "./rules.js";
import { parseGames, RecordError } from "./records.js";

const $ = (id) => document.getElementById(id);
// The import's choice that keeps the record's own rule.
const AS_SAID = "";

// A line for each game of a file, for the list to choose from: "Game 2: Ann
// vs Bo, 57 moves, B+R, standard", or why it cannot be read.
export function gameLabels(games) {
  return games.map(({ record, error }, k) => {
    const head = "Game " + (k + 1) + ": ";
    if (error) return head + "cannot be read (" + error.message + ")";
    const moves = record.moves.length - record.setup;
    const size = record.size && record.size !== SIZE ? ", " + record.size + "x" + record.size : "";
    return head + (record.black || "Black") + " vs " + (record.white || "White") + ", " + moves +
      (moves === 1 ? " move" : " moves") + (record.result ? ", " + record.result.code : "") + ", " + record.rule + size;
  });
}

export class GameChoice {
  // open(record): the record taken up as the game on the board.
  constructor({ open }) {
    this.open = open;
    this.games = [];       // the games of the file last imported
    const options = (select, first) =>
      select.replaceChildren(...first, ...RULES.map((rule) => new Option(capital(ruleWords(rule)), rule)));
    options($("rule"), []);
    // Every label as wide as the page's own first one ("20 by 20"), so that
    // filling the list in moves nothing.
    const sizes = [];
    for (let n = MIN_SIZE; n <= MAX_SIZE; n++) sizes.push(new Option(n + " by " + n, String(n)));
    $("size").replaceChildren(...sizes);
    $("size").value = String(SIZE);
    options($("import-rule"), [new Option("As the record says (else freestyle)", AS_SAID)]);
    $("import-game").addEventListener("change", () => this.take(Number($("import-game").value)));
  }

  // The rule chosen for a new game.
  rule() {
    return $("rule").value;
  }

  // The board size chosen for a new game.
  size() {
    return Number($("size").value);
  }

  // Reads a file's games under the rule chosen for imports, lists them when
  // there are several, and opens the first that reads. Throws the
  // RecordError of a file that cannot be read, or of its only game.
  read(text) {
    // BOARD lines say no size: they are read on the board chosen for a new game.
    const games = parseGames(text, { rule: $("import-rule").value || null, size: this.size() });
    const readable = games.findIndex((g) => g.record);
    if (readable < 0) {
      if (games.length === 1) throw games[0].error;
      throw new RecordError("none of the " + games.length + " games can be read; game 1: " + games[0].error.message);
    }
    this.games = games;
    const list = $("import-game");
    list.replaceChildren(...gameLabels(games).map((label, k) => {
      const option = new Option(label, String(k));
      option.disabled = Boolean(games[k].error);
      return option;
    }));
    $("import-game-label").hidden = games.length < 2;
    this.take(readable);
  }

  take(k) {
    const game = this.games[k];
    if (!game || !game.record) return;
    $("import-game").value = String(k);
    this.open(game.record);
  }
}

const capital = (text) => text.charAt(0).toUpperCase() + text.slice(1);
