// The review's reading of quorna-analyse --review: key moments and severity
// from facts alone, a player's tally and agreement, SGF annotations, the
// graph's scale, curve, bands and dots, the forced lines as stones, and the
// exercises. node --test tests/board/test_review.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  agreementOf, annotationOf, exercisesOf, factsOf, lineStones, linesOf, mistakeOf, moveWords, reviewOf, scaled, tallyGame, tallyWords,
  uniqueExercises, withReview, REVIEW_MARK,
} from "../../board/web/review.js";
import { graphShape, plyAt, BAND_HEIGHT, HEIGHT, WIDTH } from "../../board/web/graph.js";

// A ply as quorna-analyse --review writes it, with what a case needs changed.
function ply(change) {
  return {
    move: [9, 9], value: 0, rank: 1, choice: [9, 9], choice_value: 0, score: 0, balance: 0, five: false, missed_five: false,
    unanswered_four: false, vcf: null, vcf_complete: true, vct: null, vct_complete: true, kept_win: null,
    missed_win: false, made_win: false, gave_win: false, complete: true, since: {}, ...change,
  };
}

// The hand-worked games of tests/analyse_transcripts/README.md: Black
// builds 5..8,10 while White plays corners; then a quiet 1,1. The values
// and ranks are worked out there; the facts follow from the shapes: the
// open three (7,10) makes a win by one four, which 19,0 leaves open (given),
// 8,10 keeps with an open four, 19,19 leaves the four, 1,1 leaves the five
// (the win kept: two fives stand). In the second game 1,1 lets the win go.
// A balance is the mean of a ply's score and the next one's (the last ply's
// own score).
const THREE_WIN = [[4, 10], [3, 10], [8, 10]];
const OPENING = [
  ply({ move: [5, 10], choice: [0, 0] }),
  ply({ move: [0, 0], choice: [0, 0], balance: 50 }),
  ply({ move: [6, 10], value: 100, choice: [2, 7], choice_value: 100, score: 100, balance: 100 }),
  ply({ move: [0, 19], value: -100, rank: 15, choice: [4, 10], choice_value: -20, score: 100, balance: 225 }),
  ply({ move: [7, 10], value: 350, choice: [3, 10], choice_value: 350, score: 350, balance: 350, made_win: true }),
  ply({ move: [19, 0], value: -350, rank: 27, choice: [4, 10], choice_value: -100, score: 350, gave_win: true }),
];
const GAVE = 5;
const WHOLE_ANSWER = { rule: "freestyle", opening: 0, plies: [...OPENING.slice(0, GAVE), { ...OPENING[GAVE], balance: 5175 },
  ply({ move: [8, 10], value: 10000, choice: [4, 10], choice_value: 10000, score: 10000, balance: 10000, vcf: THREE_WIN,
    vct: THREE_WIN, kept_win: true }),
  ply({ move: [19, 19], value: -10000, rank: 39, choice: [4, 10], choice_value: -350, score: 10000, balance: 10000,
    unanswered_four: true, since: { unanswered_four: 7 } }),
  ply({ move: [1, 1], value: 10000, rank: 3, choice: [4, 10], choice_value: 1000000, score: 10000, balance: 10000,
    missed_five: true, vcf: [[4, 10]], vct: [[4, 10]], kept_win: true, since: { missed_five: 8 } }),
] };
const QUIET_ANSWER = { rule: "freestyle", opening: 0, plies: [...OPENING.slice(0, GAVE), { ...OPENING[GAVE], balance: 350 },
  ply({ move: [1, 1], value: 350, rank: 3, choice: [4, 10], choice_value: 10000, score: 350, balance: 350,
    vcf: THREE_WIN, vct: THREE_WIN, kept_win: false, missed_win: true, since: { missed_win: 6 } }),
] };
const [WHOLE, QUIET] = [WHOLE_ANSWER, QUIET_ANSWER].map((a) => reviewOf(a));

test("key moments are the moves with a fact against them, most severe first; a suggestion is no moment", () => {
  // White's 0,19 and 19,0 are far from Quorna's choices; only 19,0's given
  // win makes a moment. 19,19 leaves the four, 1,1 the five.
  assert.deepEqual(WHOLE.moments.map((m) => [m.index, m.kinds]), [
    [5, ["gave_win"]],
    [7, ["unanswered_four"]],
    [8, ["missed_five"]],
  ]);
  // The quiet 1,1 after the open three lets the win by one four go.
  assert.deepEqual(QUIET.moments.map((m) => [m.index, m.kind]), [[5, "gave_win"], [6, "missed_win"]]);
  assert.match(QUIET.moments[1].text, /Black had a forced win by fours in 2 moves and let it go/);
  // Several facts on one move: the order of severity, whatever the order told.
  const facts = { unanswered_four: true, gave_win: true, missed_win: true, vct: THREE_WIN, kept_win: false,
    since: { missed_win: 0, unanswered_four: 0 } };
  const several = reviewOf({ plies: [ply(facts), ply({})] });
  assert.deepEqual(several.moments[0].kinds, ["missed_win", "gave_win", "unanswered_four"]);
  // A five missed is the win let go with it: one fact, counted once.
  const five = reviewOf({ plies: [ply({ ...facts, vct: [[4, 10]], missed_five: true,
    since: { missed_five: 0, missed_win: 0, unanswered_four: 0 } }), ply({})] });
  assert.deepEqual(five.moments[0].kinds, ["missed_five", "gave_win", "unanswered_four"]);
  assert.deepEqual(mistakeOf(five.plies[0], five.plies).kinds, five.moments[0].kinds);
  assert.deepEqual([tallyGame(five)[1].missed_five, tallyGame(five)[1].missed_win], [1, 0]);
  // A move far below Quorna's choice, with no fact, is no moment at all.
  assert.deepEqual(reviewOf({ plies: [ply({ value: -990000, choice_value: 0, rank: 300, choice: [1, 1] })] }).moments, []);
});

test("a move's mistake: the most severe fact begun there, with the forced line it is about and its length", () => {
  const cases = [
    // [name, plies, index, expected]
    ["win given: the opponent's line after the move", WHOLE.plies, 5,
      { kind: "gave_win", kinds: ["gave_win"], colour: 1, by: "fours", line: THREE_WIN, length: 2, sure: true }],
    ["four unanswered: the opponent's five", WHOLE.plies, 7,
      { kind: "unanswered_four", kinds: ["unanswered_four"], colour: 1, by: "fours", line: [[4, 10]], length: 1, sure: true }],
    ["five missed: the mover's own five", WHOLE.plies, 8,
      { kind: "missed_five", kinds: ["missed_five"], colour: 1, by: "fours", line: [[4, 10]], length: 1, sure: true }],
    ["win missed", QUIET.plies, 6,
      { kind: "missed_win", kinds: ["missed_win"], colour: 1, by: "fours", line: THREE_WIN, length: 2, sure: true }],
    ["a win kept is no mistake", WHOLE.plies, 6, null],
    ["nor a setup stone", reviewOf({ plies: [ply({ gave_win: true }), ply({ vct: THREE_WIN })] }, 1).plies, 0, null],
  ];
  for (const [name, plies, index, expected] of cases) assert.deepEqual(mistakeOf(plies[index], plies), expected, name);
  // A fact that goes on from an earlier move is that move's mistake.
  const later = reviewOf({ plies: [ply({}), ply({}), ply({ missed_five: true, vcf: [[4, 10]], since: { missed_five: 0 } })] });
  assert.equal(mistakeOf(later.plies[2], later.plies), null);
});

test("agreement: a move that is Quorna's own choice; setup stones are nobody's moves", () => {
  const choices = [[1, 1], [2, 2], [9, 9], [3, 3], [9, 9], [9, 9]];
  const plies = choices.map((choice) => ply({ choice }));
  const review = reviewOf({ plies }, 2);
  assert.deepEqual(review.plies.map((p) => p.agreed), [false, false, true, false, true, true]);
  const tally = tallyGame(review);
  // Setup aside, Black played 2 and 4 (one agreed... both: 9,9), White 3 and 5.
  assert.deepEqual([tally[1].moves, tally[1].agreed, tally[2].moves, tally[2].agreed], [2, 2, 2, 1]);
  assert.equal(agreementOf(tally[2]), 0.5);
  assert.equal(agreementOf(tallyGame(reviewOf({ plies: [] }))[1]), null);
});

test("a player's tally counts missed fives, missed wins, given wins and unanswered fours by colour", () => {
  const tally = tallyGame(WHOLE);
  // Only White's 0,0 was Quorna's own choice.
  assert.deepEqual(tally[1], { games: 1, moves: 5, judged: 5, agreed: 0, missed_five: 1, missed_win: 0, gave_win: 0, unanswered_four: 0,
    unsettled: 0 });
  assert.deepEqual(tally[2], { games: 1, moves: 4, judged: 4, agreed: 1, missed_five: 0, missed_win: 0, gave_win: 1, unanswered_four: 1,
    unsettled: 0 });
  tallyGame(QUIET, tally);
  assert.equal(tally[1].missed_win, 1);
  assert.equal(tally[1].games, 2);
});

test("SGF annotations: a proved fact makes a bad move, an unproved one a doubtful one, opinion nothing", () => {
  const line = [[4, 10], [3, 10], [8, 10]];
  const cases = [
    ["missed five", ply({ missed_five: true, vcf: [[4, 10]], vct: [[4, 10]], kept_win: false, missed_win: true,
      choice_value: 1000000, since: { missed_five: 0, missed_win: 0 } }), { BM: "2" }],
    ["missed win", ply({ vcf: line, vct: line, kept_win: false, missed_win: true, since: { missed_win: 0 } }), { BM: "2" }],
    ["missed win by threats", ply({ vct: [[1, 1], [2, 2], [1, 2], [1, 0], [1, 3]], kept_win: false, missed_win: true,
      since: { missed_win: 0 } }), { BM: "2" }],
    ["gave a win", ply({ gave_win: true }), { BM: "1" }],
    ["four unanswered", ply({ unanswered_four: true, since: { unanswered_four: 0 } }), { BM: "1" }],
    // A bound cut a search: the win let go or given is not proved; fives are.
    ["missed win, unproved", ply({ vct: line, kept_win: false, missed_win: true, complete: false, since: { missed_win: 0 } }),
      { DO: "" }],
    ["gave a win, unproved", ply({ gave_win: true, complete: false }), { DO: "" }],
    ["missed five, searches unsure", ply({ missed_five: true, vcf: [[4, 10]], complete: false, since: { missed_five: 0 } }),
      { BM: "2" }],
    ["a move far from Quorna's choice", ply({ value: -990000, choice_value: 0, rank: 300, choice: [1, 1] }), {}],
    ["five", ply({ five: true, vcf: [[9, 9]], kept_win: true }), { TE: "1" }],
    ["kept win", ply({ vcf: line, kept_win: true, move: [4, 10] }), { TE: "1" }],
  ];
  for (const [name, p, marks] of cases) {
    const review = reviewOf({ plies: [{ ...p, score: 30, balance: -20 }] });
    const a = annotationOf(review.plies[0], review.plies);
    assert.deepEqual(a.props, { ...marks, V: "-20" }, name);
    assert.doesNotMatch(a.comment, /loss/, name);
    assert.ok(a.comment.startsWith(REVIEW_MARK), name);
  }
  // The move that made a forced win (the answer says so) is interesting.
  const review = reviewOf({ plies: [ply({ made_win: true }), ply({}), ply({ vcf: line, vct: line, kept_win: true })] });
  assert.deepEqual(annotationOf(review.plies[0], review.plies).props, { IT: "", V: "0" });
  assert.match(annotationOf(review.plies[0], review.plies).comment, /with it Black has a forced win by fours in 2 moves at the next turn/);
  // Setup stones, by count or marked as the opening in the answer, say nothing.
  assert.equal(annotationOf(reviewOf({ plies: [ply({})] }, 1).plies[0], []), null);
  assert.equal(annotationOf(reviewOf({ plies: [{ move: [9, 9], opening: true }] }).plies[0], []), null);
});

test("a review goes into a comment beside what people wrote, and replaces a former review", () => {
  const first = withReview("Nice shape.", REVIEW_MARK + "one");
  assert.equal(first, "Nice shape.\n\n" + REVIEW_MARK + "one");
  assert.equal(withReview(first, REVIEW_MARK + "two"), "Nice shape.\n\n" + REVIEW_MARK + "two");
  assert.equal(withReview("", REVIEW_MARK + "two"), REVIEW_MARK + "two");
});

test("the graph's scale keeps a lost four and a missed win apart from quiet moves", () => {
  assert.equal(scaled(0), 0);
  assert.equal(scaled(1000000), 1);
  assert.equal(scaled(5000000), 1);
  assert.equal(scaled(-10000), -scaled(10000));
  // A quiet move (a two, 20), a four (350), an open four (10,000), a five:
  // each a clear step above the last on a graph a hundred pixels high.
  const steps = [20, 350, 10000, 1000000].map(scaled);
  for (let i = 1; i < steps.length; i++) assert.ok(steps[i] - steps[i - 1] > 0.15, String(steps));
  assert.ok(scaled(10000) > 0.4 && scaled(10000) < 0.6);   // an open four about the middle
});

test("the graph: the balance as one curve, Black up, a dot where each fact is, a click finds the nearest move", () => {
  const shape = graphShape(WHOLE);
  const xs = shape.points.map((p) => p.x);
  assert.equal(xs.length, 9);
  assert.ok(xs[0] < 10 && xs[8] > WIDTH - 10);
  assert.equal(shape.points[0].y, HEIGHT / 2);   // level: a balance of 0
  // The balances rise without a turn (0, 50, 100, 225, 350, 5175, 10000...):
  // y falls or stays, never back up.
  for (let i = 1; i < 9; i++) assert.ok(shape.points[i].y <= shape.points[i - 1].y, String(shape.points.map((p) => p.y)));
  assert.ok(shape.points[1].y < HEIGHT / 2);
  assert.equal(shape.path.split("L").length, 9);
  // The dot of the win given is on 19,0, the move that gave it.
  assert.deepEqual(shape.marks.map((m) => [m.index, m.kind, m.y]), [
    [5, "gave_win", shape.points[5].y], [7, "unanswered_four", shape.points[7].y], [8, "missed_five", shape.points[8].y]]);
  for (const p of shape.points) assert.equal(plyAt(p.x + 1, 9), p.index);
  assert.equal(plyAt(-50, 9), 0);
  assert.equal(plyAt(WIDTH + 50, 9), 8);
  assert.equal(plyAt(100, 0), null);
});

test("the graph's bands: where each side had a forced win, from the review's lines", () => {
  // WHOLE: after 7,10 (ply 4) Black has made a win; 19,0 leaves it to Black
  // (ply 6 has its line); 8,10 keeps it; 19,19 leaves it (ply 8's line);
  // 1,1 keeps it. White never has one.
  const whole = graphShape(WHOLE);
  assert.deepEqual(whole.bands.map((b) => [b.colour, b.from, b.to]), [[1, 4, 8]]);
  const [band] = whole.bands;
  const step = whole.points[1].x - whole.points[0].x;
  assert.ok(Math.abs(band.x - (whole.points[4].x - step / 2)) < 0.2 && band.x + band.width <= WIDTH);
  assert.equal(band.y + band.height, HEIGHT - BAND_HEIGHT);   // Black's row, above White's at the foot
  // QUIET: the win by one four is let go at 1,1 (kept_win false), the last
  // ply: Black's band ends with 19,0.
  assert.deepEqual(graphShape(QUIET).bands.map((b) => [b.colour, b.from, b.to]), [[1, 4, 5]]);
  // White's line at its turn (ply 1) shows after Black's move before it
  // (ply 0) and, kept, after its own; it stands in the foot row.
  const nought = reviewOf({ plies: [ply({}), ply({ vct: THREE_WIN, kept_win: true }), ply({}), ply({})] });
  assert.deepEqual(graphShape(nought).bands.map((b) => [b.colour, b.from, b.to, b.y]),
    [[2, 0, 1, HEIGHT - BAND_HEIGHT]]);
  // A standing proved lost, with no line of the winner's found (a win longer
  // than the search's bound): the other side's band all the same, as a
  // standing proved won is the mover's.
  const deep = reviewOf({ plies: [ply({}), ply({ standing: "lost" }), ply({ standing: "won", won_by_move: true }), ply({})] });
  assert.deepEqual(graphShape(deep).bands.map((b) => [b.colour, b.from, b.to]), [[1, 0, 1]]);
});

test("forced lines: the one the mover had and the one the move gave, stones alternating from the attacker", () => {
  const quietMiss = QUIET.plies[6];
  const [missed] = linesOf(quietMiss, QUIET.plies);
  assert.equal(missed.from, 6);
  assert.equal(missed.colour, 1);
  assert.deepEqual(lineStones(missed, 2), [{ x: 4, y: 10, colour: 1, label: 1 }, { x: 3, y: 10, colour: 2, label: 2 }]);
  const gave = linesOf(WHOLE.plies[5], WHOLE.plies);
  assert.deepEqual(gave.map((l) => [l.from, l.colour]), [[6, 1]]);
  assert.deepEqual(gave[0].cells, WHOLE.plies[6].vcf);
  // A win by threats only is shown by its line by threats.
  const threats = [[1, 1], [2, 2], [1, 2], [1, 0], [1, 3]];
  const [only] = linesOf(reviewOf({ plies: [ply({ vct: threats, kept_win: true })] }).plies[0], []);
  assert.deepEqual(only.cells, threats);
});

test("opening stones in the answer are setup: no balance, no moment, no count, off the curve", () => {
  const answer = { rule: "standard", opening: 2, plies: [{ move: [5, 10], opening: true }, { move: [0, 0], opening: true },
    ...WHOLE_ANSWER.plies.slice(2)] };
  const review = reviewOf(answer);
  assert.equal(review.rule, "standard");
  assert.deepEqual(review.plies.slice(0, 3).map((p) => [p.setup, p.balance, p.score]), [[true, null, 0], [true, null, 0], [false, 100, 100]]);
  // Their points sit on the level line; the curve begins at the first move after them.
  const shape = graphShape(review);
  assert.deepEqual(shape.points.slice(0, 2).map((p) => p.y), [HEIGHT / 2, HEIGHT / 2]);
  assert.ok(shape.path.startsWith("M" + shape.points[2].x + " " + shape.points[2].y + "L"));
  assert.deepEqual(review.moments.map((m) => m.index), WHOLE.moments.map((m) => m.index));
  const tally = tallyGame(review);
  assert.equal(tally[1].moves + tally[2].moves, 7);
  assert.match(moveWords(review.plies[0]), /^Black's opening stone at 5,10: set up/);
});

test("a fact that persists is one moment and one count, told with how long it lasted", () => {
  // Black leaves its five at 4,10 for three of its moves, White the four
  // for as long; then Black makes it.
  const five = [[4, 10]];
  const plies = [...WHOLE_ANSWER.plies,
    ply({ move: [0, 5], unanswered_four: true, since: { unanswered_four: 7 } }),
    ply({ move: [1, 3], missed_five: true, vcf: five, vct: five, kept_win: true, since: { missed_five: 8 } }),
    ply({ move: [19, 12], unanswered_four: true, since: { unanswered_four: 7 } }),
    ply({ move: [9, 10], five: true, vcf: five, vct: five, kept_win: true }),
  ];
  const review = reviewOf({ plies });
  const moments = review.moments.filter((m) => m.kinds.some((k) => k !== "loss"));
  assert.deepEqual(moments.map((m) => [m.index, m.kinds.filter((k) => k !== "loss")]),
    [[5, ["gave_win"]], [7, ["unanswered_four"]], [8, ["missed_five"]]]);
  assert.match(moments[1].text, /White left Black's four unanswered \(left for 3 moves\)/);
  assert.match(moments[2].text, /Black had a five to make at 4,10 and did not make it \(left for 2 moves\)/);
  const tally = tallyGame(review);
  assert.equal(tally[1].missed_five, 1);
  assert.equal(tally[2].unanswered_four, 1);
  // The moves that carry the episode on say so, and are not marked again.
  const again = annotationOf(review.plies[10], review.plies);
  assert.match(again.comment, /Black again did not make the five at 4,10 \(since move 9\)/);
  assert.equal(again.props.BM, undefined);
  // After two opening stones the moves count from the first move after them.
  const opened = reviewOf({ plies }, 2);
  assert.match(annotationOf(opened.plies[10], opened.plies).comment, /\(since move 7\)/);
});

test("a five let go is not also told as a five kept", () => {
  // 1,1 leaves the five at 4,10 (two fives stand, so the win is kept): one fact, the five missed.
  const facts = factsOf(WHOLE.plies[8], WHOLE.plies);
  assert.deepEqual(facts.map((f) => f.kind), ["missed_five"]);
  assert.equal(facts[0].text, "Black had a five to make at 4,10 and did not make it");
});

test("a colour's tally in words", () => {
  const tally = tallyGame(WHOLE);
  assert.equal(tallyWords(tally[1]), "5 moves, 0 as Quorna would play (0%); 1 missed five");
  assert.equal(tallyWords(tally[2]), "4 moves, 1 as Quorna would play (25%); 1 forced win given and 1 four left unanswered");
  // Quorna's choice is a suggestion, named as one, never a loss.
  assert.equal(moveWords(WHOLE.plies[1]), "White played 0,0, as Quorna, looking one move ahead, would play.");
  assert.equal(moveWords(WHOLE.plies[7]), "White played 19,19; Quorna, looking one move ahead, would play 4,10.");
});

// The whole game with each mover's standing as quorna-analyse proves it:
// both open until White's 19,0 lets the open three stand (a block at 4,10
// kept the game); Black then stands won, White lost at 19,19.
const STANDINGS = ["open", "open", "open", "open", "open", "open", "won", "lost", "won"];
const standing = (saving, change = {}) => ({ ...WHOLE_ANSWER, bounds: { threat_moves: 12 }, plies: WHOLE_ANSWER.plies.map((p, i) => ({
  ...p, standing: STANDINGS[i], saving: i === GAVE ? saving : null, ...(change[i] || {}) })) });

test("exercises: the position before each proved mistake that has a proved answer, once per episode", () => {
  const record = { moves: WHOLE_ANSWER.plies.map((p) => p.move), setup: 0, rule: "freestyle" };
  const exercises = exercisesOf(reviewOf(standing([4, 10])), record);
  // 19,0 gave the win where 4,10 kept the game; 19,19 was made lost (no
  // exercise); 1,1 let its five go, the five its answer.
  assert.deepEqual(exercises.map((e) => [e.kind, e.to_move, e.moves.length, e.setup, e.by, e.length, e.played, e.answers, e.source]), [
    ["gave_win", 2, 5, 0, "fours", 2, [19, 0], [[4, 10]], { move: 6 }],
    ["missed_five", 1, 8, 0, "fours", 1, [1, 1], [[4, 10]], { move: 9 }],
  ]);
  assert.deepEqual(exercises[0].moves, record.moves.slice(0, 5));
  assert.deepEqual(exercises[0].line, THREE_WIN);
  assert.equal(exercises[0].rule, "freestyle");
  // Several moves proved to keep the game: every one an answer.
  const several = exercisesOf(reviewOf(standing([4, 10], { [GAVE]: { saving_moves: [[4, 10], [8, 10]] } })), record);
  assert.deepEqual(several[0].answers, [[4, 10], [8, 10]]);
  // After two setup stones: the position keeps them, marked; the moves count after them.
  const opened = exercisesOf(reviewOf(standing([4, 10]), 2), { ...record, setup: 2 });
  assert.deepEqual(opened.map((e) => [e.setup, e.source.move]), [[2, 4], [2, 7]]);
  // No saving move proved, or an answer that states no standings: no
  // answer, no exercise; only the missed five, with its own, is left.
  assert.deepEqual(exercisesOf(reviewOf(standing(null)), record).map((e) => e.kind), ["missed_five"]);
  assert.deepEqual(exercisesOf(WHOLE, record).map((e) => e.kind), ["missed_five"]);
  // A win let go where a search's bound left the move's verdict unsettled is no proved mistake.
  assert.deepEqual(exercisesOf(reviewOf({ plies: [{ ...QUIET_ANSWER.plies[6], complete: false, since: { missed_win: 0 } }] }), { moves: [[1, 1]] }), []);
  // A fact that persists is one exercise; a game without facts has none.
  const persisted = reviewOf({ plies: [ply({}), ply({}), ply({ missed_five: true, vcf: [[4, 10]], since: { missed_five: 2 } }),
    ply({}), ply({ missed_five: true, vcf: [[4, 10]], since: { missed_five: 2 } })] });
  assert.deepEqual(exercisesOf(persisted, { moves: persisted.plies.map((p) => p.move) }).map((e) => e.source.move), [3]);
  assert.deepEqual(exercisesOf(reviewOf({ plies: [ply({})] }), { moves: [[9, 9]] }), []);
});

test("copies of one position are one exercise, with every source and every answer", () => {
  const base = { rule: "freestyle", kind: "gave_win", answers: [[4, 10]] };
  const list = [
    { ...base, moves: [[5, 10], [0, 0], [6, 10]], source: { file: "a.sgf", game: 1, move: 3 } },
    // The same stones reached in another order, with another proved answer.
    { ...base, moves: [[6, 10], [0, 0], [5, 10]], answers: [[8, 10], [4, 10]], source: { file: "b.psq", game: 2, move: 3 } },
    // The same cells with the colours the other way round is another position.
    { ...base, moves: [[0, 0], [5, 10], [6, 10]], source: { file: "c.sgf", game: 1, move: 3 } },
    // So is the same position under the other rule.
    { ...base, rule: "standard", moves: [[5, 10], [0, 0], [6, 10]], source: { file: "d.sgf", game: 1, move: 3 } },
  ];
  const unique = uniqueExercises(list);
  assert.deepEqual(unique.map((e) => e.sources.map((s) => s.file)), [["a.sgf", "b.psq"], ["c.sgf"], ["d.sgf"]]);
  assert.deepEqual(unique[0].answers, [[4, 10], [8, 10]]);
  assert.deepEqual(unique[0].moves, list[0].moves);
});

test("what a search's bound left unsettled is said as unknown, never blamed, and counted apart", () => {
  // White's 19,0 gave the win, but whether another move kept the game is
  // unknown (its standing cut): told as unknown, no mistake, counted apart.
  const unsettled = reviewOf(standing(null, { [GAVE]: { standing: "unknown" } }));
  const gave = unsettled.plies[GAVE];
  assert.equal(mistakeOf(gave, unsettled.plies), null);
  const [fact] = factsOf(gave, unsettled.plies).filter((f) => f.kind === "gave_win");
  assert.equal(fact.sure, false);
  assert.match(fact.text, /^after it Black has a forced win by fours in 2 moves; whether another move kept the game is unknown/);
  assert.deepEqual(annotationOf(gave, unsettled.plies).props, { V: String(gave.balance) });
  const tally = tallyGame(unsettled)[2];
  assert.deepEqual([tally.gave_win, tally.unsettled], [0, 1]);
  assert.match(tallyWords(tally), /; no mistake proved; 1 move not settled$/);
  // A win let go where a search of the move was cut: a doubtful mistake, said so.
  const cut = reviewOf({ plies: [{ ...QUIET_ANSWER.plies[6], complete: false, since: { missed_win: 0 } }] });
  assert.equal(cut.moments[0].sure, false);
  assert.match(factsOf(cut.plies[0], cut.plies)[0].text, /^Black had a forced win by fours in 2 moves; whether this move kept it is unknown/);
  assert.deepEqual(tallyGame(cut)[1].unsettled, 1);
});

test("a review's question names the opening stones and a rule other than freestyle before the moves", async () => {
  const { reviewLine } = await import("../../board/web/analyser.js");
  const moves = [[10, 10], [9, 9], [11, 10]];
  const cases = [
    [{ setup: 0, rule: "freestyle" }, "10,10 9,9 11,10"],
    [{ setup: 2, rule: "freestyle" }, "opening=2 10,10 9,9 11,10"],
    [{ setup: 0, rule: "standard" }, "rule=standard 10,10 9,9 11,10"],
    [{ setup: 3, rule: "standard" }, "opening=3 rule=standard 10,10 9,9 11,10"],
  ];
  for (const [marks, line] of cases) assert.equal(reviewLine(moves, marks), line);
});

test("a move made where no move saves the game is no mistake; the move that lost it is, with the move that kept it", () => {
  const review = reviewOf(standing([4, 10]));
  assert.deepEqual(review.moments.map((m) => [m.index, m.kinds]), [[5, ["gave_win"]], [8, ["missed_five"]]]);
  assert.match(review.moments[0].text, /after it Black has a forced win by fours in 2 moves; after 4,10 instead Black would have had no forced win within 12 moves/);
  assert.equal(mistakeOf(review.plies[7], review.plies), null);
  const annotation = annotationOf(review.plies[7], review.plies);
  assert.match(annotation.comment, /no move saves it here; the game was lost at move 6/);
  assert.equal(annotation.props.BM, undefined);
  // White's tally counts the given win, not the four it could not stop.
  const white = tallyGame(review)[2];
  assert.equal(white.gave_win, 1);
  assert.equal(white.unanswered_four, 0);
});

test("a given win is blamed only where a move was proved to keep the game", () => {
  // The same game, but the search for a move that kept it was cut at 19,0:
  // White's standing there is unknown, so its given win is told, not blamed.
  const standings = ["open", "open", "open", "open", "open", "unknown", "won", "lost", "won"];
  const review = reviewOf({ ...WHOLE_ANSWER, plies: WHOLE_ANSWER.plies.map((p, i) => ({
    ...p, standing: standings[i], saving: null })) });
  assert.deepEqual(review.moments.map((m) => m.index), [8]);
  assert.equal(mistakeOf(review.plies[GAVE], review.plies), null);
  assert.equal(tallyGame(review)[2].gave_win, 0);
});
