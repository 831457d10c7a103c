// Numbers as the page writes them: in full in the panel, shortened to fit a
// cell on the board, and move times. Pure functions, also run under node.
"use strict";

// A number in full, with a true minus sign: −9,650.
export const fmt = (v) => (v < 0 ? "−" : "") + Math.abs(v).toLocaleString("en-US");
// A term of a sum: "+ 350", "− 100".
export const signed = (v) => (v < 0 ? "− " : "+ ") + Math.abs(v).toLocaleString("en-US");

// Widths in em of the characters a cell's number uses, a little over what the
// wide sans-serif faces draw, so that a number measured to fit does fit.
const EM = { ".": 0.32, "-": 0.38, k: 0.58, M: 0.88 };
const DIGIT_EM = 0.64;

// The width of text in em, by the table above.
export function textEm(text) {
  let width = 0;
  for (const c of text) width += EM[c] === undefined ? DIGIT_EM : EM[c];
  return width;
}

// v written with unit (1, 1000 or 1000000) and at most places decimals,
// rounded to the nearest; null where the rounding reaches the next unit
// (999,650 is "1M", never "1000k").
function scaled(v, unit, places) {
  const mantissa = Number((Math.abs(v) / unit).toFixed(places));
  if (unit > 1 && (mantissa >= 1000 || mantissa === 0)) return null;
  let text = mantissa.toFixed(places);
  if (places) text = text.replace(/0+$/, "").replace(/\.$/, "");
  return (v < 0 ? "-" : "") + text + (unit === 1000 ? "k" : unit === 1000000 ? "M" : "");
}

// The most exact form of the integer v that is at most maxEm wide: its digits,
// else thousands or millions with as many decimals as fit (9650, 9.7k, 10k,
// 1M); null when no form fits.
export function cellText(v, maxEm) {
  const forms = [String(v)];
  for (const unit of [1000, 1000000]) {
    for (const places of [2, 1, 0]) forms.push(scaled(v, unit, places));
  }
  return forms.find((text) => text !== null && textEm(text) <= maxEm) || null;
}

// The time a move took: "<1 ms", "12 ms", "1.2 s", "45 s"; "unknown" where
// nothing was measured (null, as for a record's moves without times).
export function moveTime(ms) {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) return "unknown";
  if (ms < 1) return "<1 ms";
  if (Math.round(ms) < 1000) return Math.round(ms) + " ms";
  const s = ms / 1000;
  return (s < 9.95 ? s.toFixed(1) : String(Math.round(s))) + " s";
}
