// The page's words for people: counts with the language's plural rules,
// numbers in the language's own form, and one name per side, the same in
// the status, the players line, the view and the review. Pure functions,
// also run under node.
"use strict";

import { COLOUR } from "./rules.js";

const LANG = "en-US";
const PLURAL = new Intl.PluralRules(LANG);
const NUMBER = new Intl.NumberFormat(LANG);

// A number in the language's form, with a true minus sign: "−9,650".
export const number = (v) => NUMBER.format(v).replace("-", "−");

// "1 forced win given", "3 forced wins given": forms.one and forms.other are
// the whole phrase for each plural category, so that a noun inside a phrase
// takes the plural, never the phrase's last word.
export function count(n, forms) {
  const form = typeof forms === "string" ? { one: forms, other: forms + "s" } : forms;
  return number(n) + " " + (PLURAL.select(n) === "one" ? form.one : form.other);
}

// The person playing against an engine is "You"; the engine goes by its name.
export const YOU = "You";

// The name of each side of game (game.js's, or null): {1: name, 2: name}.
// Against a person: "You" and the engine's name (Quorna); otherwise the
// players' names where the record has them, else Black and White.
export function sideNames(game) {
  const names = { 1: COLOUR[1], 2: COLOUR[2] };
  if (!game || !game.players) return names;
  const person = game.mode === "play" && [1, 2].some((c) => !game.players[c].engine) &&
    [1, 2].some((c) => game.players[c].engine);
  for (const c of [1, 2]) {
    const p = game.players[c] || {};
    if (person) names[c] = p.engine || YOU;
    else if (p.name || p.engine) names[c] = p.name || p.engine;
  }
  // Two players of one name (an engine against itself) keep their colours beside it.
  if (names[1] === names[2] && names[1] !== COLOUR[1]) for (const c of [1, 2]) names[c] += " (" + COLOUR[c] + ")";
  return names;
}

// The verbs the page's sentences use, as "You" takes them.
const YOU_VERB = { has: "have", is: "are", threatens: "threaten", makes: "make", wins: "win", was: "were" };

// "Black has", "You have": a side's name with a verb in the third person.
export function says(name, verb) {
  return name + " " + (name === YOU ? YOU_VERB[verb] || verb : verb);
}

// "Black's", "Your"; "you" inside a sentence.
export const possessive = (name) => (name === YOU ? "Your" : name + "'s");
export const within = (name) => (name === YOU ? "you" : name);

// "a, b and c".
export function list(items) {
  return items.length < 2 ? items.join("") : items.slice(0, -1).join(", ") + " and " + items[items.length - 1];
}
