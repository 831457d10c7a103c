// The page's message line: one sentence at a time, an error (a refusal, a
// malformed file) or a hint (what to do next, a note on a move), each tied to
// the moment it describes, so that it goes once the game has moved on.
// Pure, also run under node.
"use strict";

export const ERROR = "error";
export const HINT = "hint";

// text as a sentence: a capital first letter and a closing full stop. The
// manager's and the records' refusals are written to follow other words.
export function sentence(text) {
  const t = String(text || "").trim();
  if (!t) return "";
  const first = t[0].toUpperCase() + t.slice(1);
  return /[.!?…]$/.test(first) ? first : first + ".";
}

// The moment a message describes: the game, how many moves it has and shows,
// and whether an engine is thinking. shown: shown.js's Shown.
export function moment(shown) {
  if (!shown.state) return "none";
  return [shown.id, shown.length, shown.shown, shown.thinking() ? "thinking" : ""].join(":");
}

export class MessageLine {
  constructor() {
    this.text = "";
    this.kind = HINT;
    this.at = null;
  }

  // Says text (nothing clears it) about the moment at.
  say(text, kind, at) {
    this.text = sentence(text);
    this.kind = kind === ERROR ? ERROR : HINT;
    this.at = at;
  }

  clear() {
    this.text = "";
    this.at = null;
  }

  // The message to show at moment `at`: {text, kind}, empty once the moment
  // it described has passed.
  current(at) {
    if (this.text && this.at !== at) this.clear();
    return { text: this.text, kind: this.kind };
  }
}
