// A match's score as an engine author reads it: one player's wins, losses and
// draws, its score with a 95% interval, and the Elo difference that score
// stands for, with the interval's ends mapped the same way.
//
//   s = (W + D/2) / N, each game scoring 1, 1/2 or 0
//   its standard error from the games' own results:
//     se = sqrt(((W (1 - s)^2 + D (1/2 - s)^2 + L s^2) / N) / N)
//   the interval s -+ 1.96 se, cut to 0..1
//   Elo(s) = -400 log10(1/s - 1), unbounded at s = 0 and s = 1
//
// The normal approximation: with few games, or every game alike (se 0),
// the interval says less than it seems to.

// The two-sided 95% point of the normal distribution.
const Z95 = 1.959964;

export function elo(s) {
  if (s <= 0) return -Infinity;
  if (s >= 1) return Infinity;
  return -400 * Math.log10(1 / s - 1);
}

// {games, score, se, low, high, elo, eloLow, eloHigh}, the score a fraction
// of 1; for no game at all, null.
export function matchScore({ wins, losses, draws }) {
  const games = wins + losses + draws;
  if (!games) return null;
  const score = (wins + draws / 2) / games;
  const spread = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / games;
  const se = Math.sqrt(spread / games);
  const low = Math.max(0, score - Z95 * se);
  const high = Math.min(1, score + Z95 * se);
  return { games, score, se, low, high, elo: elo(score), eloLow: elo(low), eloHigh: elo(high) };
}

const percent = (f) => (100 * f).toFixed(1) + "%";

// An Elo difference in words: signed and whole, or unbounded.
export function eloText(e) {
  if (e === Infinity) return "unbounded above";
  if (e === -Infinity) return "unbounded below";
  const n = Math.round(e);
  return (n > 0 ? "+" : n < 0 ? "-" : "") + Math.abs(n);
}

// The summary's words for a score: "score 58.3% +- 12.1% (95%: 46.2% to
// 70.4%), Elo +58 (95%: -27 to +151)".
export function scoreText(m) {
  const elo = !Number.isFinite(m.elo) ? "Elo " + eloText(m.elo) + " (" + (m.elo > 0 ? "every game won" : "no game won or drawn") + ")"
    : "Elo " + eloText(m.elo) + " (95%: " + eloText(m.eloLow) + " to " + eloText(m.eloHigh) + ")";
  return "score " + percent(m.score) + " +- " + percent(Z95 * m.se) + " (95%: " + percent(m.low) + " to " +
    percent(m.high) + "), " + elo;
}
