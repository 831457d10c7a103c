// The review's reading of quorna-analyse --review: losses, key moments, a
// player's tally, SGF annotations, the graph's scale and geometry, and the
// forced lines as stones. node --test tests/board/test_review.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  annotationOf, averageLoss, lineStones, linesOf, moveWords, reviewOf, scaled, tallyGame, tallyWords, withReview, REVIEW_MARK,
} from "../../board/web/review.js";
import { graphShape, plyAt, HEIGHT, WIDTH } from "../../board/web/graph.js";

// A ply as quorna-analyse --review writes it, with what a case needs changed.
function ply(change) {
  return {
    move: [9, 9], value: 0, rank: 1, choice: [9, 9], choice_value: 0, score: 0, five: false, missed_five: false,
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
const THREE_WIN = [[4, 10], [3, 10], [8, 10]];
const OPENING = [
  ply({ move: [5, 10], choice: [0, 0] }),
  ply({ move: [0, 0], choice: [0, 0] }),
  ply({ move: [6, 10], value: 100, choice: [2, 7], choice_value: 100, score: 100 }),
  ply({ move: [0, 19], value: -100, rank: 15, choice: [4, 10], choice_value: -20, score: 100 }),
  ply({ move: [7, 10], value: 350, choice: [3, 10], choice_value: 350, score: 350, made_win: true }),
  ply({ move: [19, 0], value: -350, rank: 27, choice: [4, 10], choice_value: -100, score: 350, gave_win: true }),
];
const WHOLE_ANSWER = { rule: "freestyle", opening: 0, plies: [...OPENING,
  ply({ move: [8, 10], value: 10000, choice: [4, 10], choice_value: 10000, score: 10000, vcf: THREE_WIN, vct: THREE_WIN,
    kept_win: true }),
  ply({ move: [19, 19], value: -10000, rank: 39, choice: [4, 10], choice_value: -350, score: 10000,
    unanswered_four: true, since: { unanswered_four: 7 } }),
  ply({ move: [1, 1], value: 10000, rank: 3, choice: [4, 10], choice_value: 1000000, score: 10000, missed_five: true,
    vcf: [[4, 10]], vct: [[4, 10]], kept_win: true, since: { missed_five: 8 } }),
] };
const QUIET_ANSWER = { rule: "freestyle", opening: 0, plies: [...OPENING,
  ply({ move: [1, 1], value: 350, rank: 3, choice: [4, 10], choice_value: 10000, score: 350, vcf: THREE_WIN,
    vct: THREE_WIN, kept_win: false, missed_win: true, since: { missed_win: 6 } }),
] };
const [WHOLE, QUIET] = [WHOLE_ANSWER, QUIET_ANSWER].map((a) => reviewOf(a));

test("losses and key moments: facts first, then the largest losses in Quorna's view", () => {
  // White's 0,19 (-100 against -20), 19,0 (-350 against -100), 19,19
  // (-10000 against -350), Black's 1,1 (10000 against the five's 1000000).
  assert.deepEqual(WHOLE.plies.map((p) => p.loss), [0, 0, 0, 80, 0, 250, 0, 9650, 990000]);
  assert.deepEqual(WHOLE.moments.map((m) => [m.index, m.kinds]), [
    [3, ["loss"]],
    [5, ["gave_win", "loss"]],
    [7, ["unanswered_four", "loss"]],
    [8, ["missed_five", "loss"]],
  ]);
  // The quiet 1,1 after the open three lets the win by one four go.
  assert.deepEqual(QUIET.moments.map((m) => [m.index, m.kinds]), [[3, ["loss"]], [5, ["gave_win", "loss"]], [6, ["missed_win", "loss"]]]);
  assert.match(QUIET.moments[2].text, /Black had a forced win by fours \(one four\) and let it go/);
});

test("only the five largest losses are key moments, and setup stones are nobody's moves", () => {
  const losses = [5, 0, 40, 10, 30, 20, 50, 60];
  const plies = losses.map((loss) => ply({ value: -loss }));
  const review = reviewOf({ plies }, 2);
  // The first two are setup: 5 is not counted; of the rest 60, 50, 40, 30, 20.
  assert.deepEqual(review.moments.map((m) => m.index), [2, 4, 5, 6, 7]);
  const tally = tallyGame(review);
  assert.equal(tally[1].moves + tally[2].moves, 6);
  assert.equal(tally[1].loss, 40 + 30 + 50);
  assert.equal(averageLoss(tally[2]), (10 + 20 + 60) / 3);
});

test("a player's tally counts missed fives, missed wins, given wins and unanswered fours by colour", () => {
  const tally = tallyGame(WHOLE);
  assert.deepEqual(tally[1], { games: 1, moves: 5, loss: 990000, missed_five: 1, missed_win: 0, gave_win: 0, unanswered_four: 0 });
  assert.deepEqual(tally[2], { games: 1, moves: 4, loss: 80 + 250 + 9650, missed_five: 0, missed_win: 0, gave_win: 1, unanswered_four: 1 });
  tallyGame(QUIET, tally);
  assert.equal(tally[1].missed_win, 1);
  assert.equal(tally[1].games, 2);
});

test("SGF annotations: facts make a bad move, a loss alone a doubtful one, a win carried on a good one", () => {
  const line = [[4, 10], [3, 10], [8, 10]];
  const cases = [
    ["missed five", ply({ missed_five: true, vcf: [[4, 10]], vct: [[4, 10]], kept_win: false, missed_win: true,
      choice_value: 1000000, since: { missed_five: 0, missed_win: 0 } }), { BM: "2" }],
    ["missed win", ply({ vcf: line, vct: line, kept_win: false, missed_win: true, since: { missed_win: 0 } }), { BM: "2" }],
    ["missed win by threats", ply({ vct: [[1, 1], [2, 2], [1, 2], [1, 0], [1, 3]], kept_win: false, missed_win: true,
      since: { missed_win: 0 } }), { BM: "2" }],
    ["gave a win", ply({ gave_win: true }), { BM: "1" }],
    ["four unanswered", ply({ unanswered_four: true, since: { unanswered_four: 0 } }), { BM: "1" }],
    ["large loss", ply({ value: -350, choice_value: 0 }), { DO: "" }],
    ["small loss", ply({ value: -349, choice_value: 0 }), {}],
    ["five", ply({ five: true, vcf: [[9, 9]], kept_win: true }), { TE: "1" }],
    ["kept win", ply({ vcf: line, kept_win: true, move: [4, 10] }), { TE: "1" }],
  ];
  for (const [name, p, marks] of cases) {
    const review = reviewOf({ plies: [p] });
    const a = annotationOf(review.plies[0], review.plies);
    assert.deepEqual(a.props, { ...marks, V: String(p.score) }, name);
    assert.ok(a.comment.startsWith(REVIEW_MARK), name);
  }
  // The move that made a forced win (the answer says so) is interesting.
  const review = reviewOf({ plies: [ply({ made_win: true }), ply({}), ply({ vcf: line, vct: line, kept_win: true })] });
  assert.deepEqual(annotationOf(review.plies[0], review.plies).props, { IT: "", V: "0" });
  assert.match(annotationOf(review.plies[0], review.plies).comment, /Black has a forced win by fours \(one four\) at its next turn/);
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

test("the graph: one point a move from edge to edge, Black up, and a click finds the nearest move", () => {
  const shape = graphShape(WHOLE);
  const xs = shape.points.map((p) => p.x);
  assert.equal(xs.length, 9);
  assert.ok(xs[0] < 10 && xs[8] > WIDTH - 10);
  assert.equal(shape.points[0].y, HEIGHT / 2);
  assert.ok(shape.points[8].y < HEIGHT / 2);   // Black ahead: above the level line
  assert.deepEqual(shape.marks.map((m) => m.index), [3, 5, 7, 8]);
  for (const p of shape.points) assert.equal(plyAt(p.x + 1, 9), p.index);
  assert.equal(plyAt(-50, 9), 0);
  assert.equal(plyAt(WIDTH + 50, 9), 8);
  assert.equal(plyAt(100, 0), null);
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

test("opening stones in the answer are setup: no loss, no moment, no count, a level graph", () => {
  const answer = { rule: "standard", opening: 2, plies: [{ move: [5, 10], opening: true }, { move: [0, 0], opening: true },
    ...WHOLE_ANSWER.plies.slice(2)] };
  const review = reviewOf(answer);
  assert.equal(review.rule, "standard");
  assert.deepEqual(review.plies.slice(0, 3).map((p) => [p.setup, p.loss, p.score]), [[true, 0, 0], [true, 0, 0], [false, 0, 100]]);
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
  assert.match(again.comment, /Black again did not make its five at 4,10 \(since move 9\)/);
  assert.equal(again.props.BM, undefined);
  // After two opening stones the moves count from the first move after them.
  const opened = reviewOf({ plies }, 2);
  assert.match(annotationOf(opened.plies[10], opened.plies).comment, /\(since move 7\)/);
});

test("a colour's tally in words", () => {
  const tally = tallyGame(WHOLE);
  assert.equal(tallyWords(tally[1]), "5 moves, average loss 198,000; 1 missed five");
  assert.equal(tallyWords(tally[2]), "4 moves, average loss 2,495; 1 forced win given, 1 four left unanswered");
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
