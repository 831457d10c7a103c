// Practice: the exercises of a review, an exercises file read, and the
// verdict on a move tried, from quorna-analyse's answers.
// node --test tests/board/test_practice.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { exerciseSet, withSetupPlies } from "../../board/web/review.js";
import { exercisesOfReview, judge, makesFive, nextExercise, questionsFor, readExercises, scheduled, setKey } from "../../board/web/practice.js";
import { PracticeStore } from "../../board/web/practice_store.js";

// Cross's open three 5..7,10 with Nought's stones in three corners: Cross to
// move wins by 4,10 (or 8,10: an open four either way); Nought to move must
// block it next to the three, 4,10 or 8,10, since a block one cell further
// off (3,10 or 9,10) leaves Cross an open four on the other side.
const THREE = [[5, 10], [0, 0], [6, 10], [0, 19], [7, 10], [19, 0]];
const THREE_WIN = [[4, 10], [3, 10], [8, 10]];
const none = { vcf: null, vcf_complete: true, vct: null, vct_complete: true };
const wins = (line) => ({ vcf: line, vcf_complete: true, vct: line, vct_complete: true });
const facts = (change) => ({ facts: { rule: "freestyle", fives: { X: [], O: [] }, to_move: none, other: none, forced: null, ...change } });
const reviewed = (kept) => ({ five: false, vcf: THREE_WIN, vct: THREE_WIN, kept_win: kept, complete: true });

test("a move in an attack is right when the review keeps its win, and the defender then resists", () => {
  const drill = { moves: THREE, side: 1, kind: "missed_win", rule: "freestyle" };
  const cases = [
    // The line's first move: an open four; the defender blocks one end.
    { move: [4, 10], explain: facts({ other: wins([[3, 10]]), forced: { kind: "block", cells: [[3, 10], [8, 10]] } }),
      ply: reviewed(true), verdict: "right", reply: [3, 10] },
    // Not the line's move, yet an open four too: also right.
    { move: [8, 10], explain: facts({ other: wins([[4, 10]]), forced: { kind: "block", cells: [[4, 10], [9, 10]] } }),
      ply: reviewed(true), verdict: "right", reply: [4, 10] },
    // A four with a gap: the block leaves a three closed at one end.
    { move: [9, 10], explain: facts({ other: wins([[8, 10]]), forced: { kind: "block", cells: [[8, 10]] } }),
      ply: reviewed(false), verdict: "wrong", line: null },
    // A quiet move lets the win go; Nought has no win of its own.
    { move: [1, 1], explain: facts({ other: wins(THREE_WIN) }), ply: reviewed(false), verdict: "wrong", line: null },
    // A search cut by its bound proves nothing either way.
    { move: [1, 1], explain: facts({}), ply: { ...reviewed(false), complete: false }, verdict: "unsure" },
  ];
  for (const c of cases) {
    const got = judge(drill, c.move, { explain: c.explain, ply: c.ply, five: false });
    assert.equal(got.verdict, c.verdict, String(c.move));
    if ("reply" in c) assert.deepEqual(got.reply, c.reply, String(c.move));
    if ("line" in c) assert.deepEqual(got.line, c.line, String(c.move));
  }
});

test("a move in a defence is right when the opponent has no forced win after it", () => {
  const drill = { moves: THREE.slice(0, 5), side: 2, kind: "gave_win", rule: "freestyle" };
  const cases = [
    { move: [4, 10], explain: facts({}), verdict: "right" },
    { move: [8, 10], explain: facts({}), verdict: "right" },
    // Too far off: the opponent's line is what answers it, stone by stone.
    { move: [3, 10], explain: facts({ to_move: wins([[8, 10], [4, 10], [9, 10]]) }), verdict: "wrong", line: [[8, 10], [4, 10], [9, 10]] },
    { move: [9, 10], explain: facts({ to_move: wins(THREE_WIN) }), verdict: "wrong", line: THREE_WIN },
    // No line found, but the search by threats was cut: not a proof.
    { move: [1, 1], explain: facts({ to_move: { ...none, vct_complete: false } }), verdict: "unsure" },
  ];
  for (const c of cases) {
    const got = judge(drill, c.move, { explain: c.explain, five: false });
    assert.equal(got.verdict, c.verdict, String(c.move));
    if ("line" in c) assert.deepEqual(got.line, c.line, String(c.move));
  }
  // A defence asks only for the position after, under the drill's rule; an attack its ply as well.
  assert.equal(questionsFor(drill, [4, 10]).review, null);
  assert.equal(questionsFor(drill, [4, 10]).explain.line, "5,10 0,0 6,10 0,19 7,10 4,10");
  assert.match(questionsFor({ ...drill, rule: "standard" }, [4, 10]).explain.line, /^rule=standard 5,10 /);
  assert.deepEqual(questionsFor({ ...drill, moves: THREE, kind: "missed_win" }, [4, 10]).review,
    { moves: [...THREE, [4, 10]], marks: { setup: 6, rule: "freestyle" } });
});

test("a five wins whatever the rest says, and the referee decides it under the rule", () => {
  // Cross's four 5..8,10 closed by Nought at 4,10; Cross to move.
  const four = [[5, 10], [4, 10], [6, 10], [0, 0], [7, 10], [0, 19], [8, 10], [19, 0]];
  assert.equal(makesFive(four, [9, 10]), true);
  assert.equal(makesFive(four, [1, 1]), false);
  // Under the standard rule six in a row is no five.
  const gap = [[5, 10], [0, 0], [6, 10], [0, 19], [7, 10], [19, 0], [9, 10], [19, 19], [10, 10], [1, 1]];
  assert.equal(makesFive(gap, [8, 10], "freestyle"), true);
  assert.equal(makesFive(gap, [8, 10], "standard"), false);
  const drill = { moves: four, side: 1, kind: "missed_five", rule: "freestyle" };
  assert.equal(judge(drill, [9, 10], { explain: facts({}), ply: reviewed(true), five: true }).verdict, "won");
});

// A ply of a review with what a case needs.
const ply = (change) => ({ five: false, missed_five: false, missed_win: false, unanswered_four: false, gave_win: false,
  vct: null, since: {}, ...change });

test("a review's exercises: one per episode, on the chosen side, the position before the mistake", () => {
  const moves = [[0, 0], [1, 1], [2, 2], [3, 3], [4, 4], [5, 5], [6, 6], [7, 7]];
  const plies = [
    { move: [0, 0], opening: true },
    ply({}),
    // Cross lets a win by two fours go, and again on its next move: one mistake.
    ply({ missed_win: true, vct: [[1, 2], [1, 3], [1, 4], [1, 5], [1, 6]], since: { missed_win: 2 } }),
    ply({}),
    ply({ missed_win: true, vct: [[1, 2], [1, 3], [1, 4]], since: { missed_win: 2 } }),
    // Nought gives Cross a win by one four (Cross's next ply holds it) where 3,4 kept the game.
    ply({ gave_win: true, standing: "open", saving: [3, 4] }),
    // Cross misses a five and lets a win go on the same move: the five names it.
    ply({ missed_five: true, missed_win: true, vct: [[9, 9]], since: { missed_five: 6, missed_win: 6 } }),
    ply({}),
  ];
  plies.forEach((p, i) => { p.move = moves[i]; });   // every ply of an answer names its move
  const all = exercisesOfReview({ plies }, moves, { setup: 1, file: "g.psq", game: 3, names: { 1: "Ann", 2: "Bo" } });
  assert.deepEqual(all.map((e) => [e.moves.length, e.side, e.kind, e.length, e.answers]),
    [[2, 1, "missed_win", 3, [[1, 2]]], [5, 2, "gave_win", 1, [[3, 4]]], [6, 1, "missed_five", 1, [[9, 9]]]]);
  assert.deepEqual(all[0].moves, moves.slice(0, 2));
  // Numbered as the page numbers moves: the first after the setup stone is 1.
  assert.deepEqual(all[1].sources, [{ file: "g.psq", game: 3, move: 5, player: "Bo" }]);
  assert.deepEqual(exercisesOfReview({ plies }, moves, { colour: 2 }).map((e) => e.kind), ["gave_win"]);
  // A proved answer is right at once; another move is judged by the searches.
  const drill = { ...all[1], moves: all[1].moves };
  assert.equal(judge(drill, [3, 4], { explain: null, five: false }).verdict, "right");
});

test("a game from a set-up position moves in turn cannot reach gives exercises that keep its stones' colours", () => {
  // Black's open three and one white stone, Black to move; Black's 1,1 lets the win go.
  const moves = [[5, 10, 1], [6, 10, 1], [7, 10, 1], [0, 0, 2], [1, 1], [19, 0]];
  const answer = withSetupPlies({ plies: [ply({ move: [1, 1], missed_win: true, vct: THREE_WIN, since: { missed_win: 0 } }),
    ply({ move: [19, 0] })] }, moves, 1);
  const [exercise, ...rest] = exercisesOfReview(answer, moves, { setup: 4, first: 1, file: "this game" });
  assert.deepEqual(rest, []);
  assert.deepEqual([exercise.moves, exercise.first, exercise.side, exercise.answers, exercise.sources[0].move],
    [moves.slice(0, 4), 1, 1, [[4, 10]], 1]);
  // Written to a file and read back, the same position with the same side to move.
  const [read] = readExercises(JSON.stringify(exerciseSet([exercise])));
  assert.deepEqual([read.moves, read.side], [moves.slice(0, 4), 1]);
  assert.throws(() => readExercises(JSON.stringify(exerciseSet([{ ...exercise, to_move: 2 }]))), /not the one to move/);
  // The questions about a move tried say the setup, and the stone tried is the side to move's.
  const q = questionsFor(read, [4, 10]);
  assert.equal(q.explain.line, "b:5,10 b:6,10 b:7,10 w:0,0 to_move=black 4,10");
  assert.deepEqual(q.review.marks, { setup: 4, rule: "freestyle", first: 1, size: 20 });
  const four = [[5, 10, 1], [6, 10, 1], [7, 10, 1], [8, 10, 1], [0, 0, 2]];
  assert.deepEqual([makesFive(four, [9, 10], "freestyle", 20, 1), makesFive(four, [9, 10], "freestyle", 20, 2)], [true, false]);
});

test("an exercises file is read whole or refused with the exercise at fault", () => {
  const good = [{ moves: THREE, setup: 0, rule: "freestyle", to_move: 1, kind: "missed_win", length: 2, source: { file: "a", game: 1, move: 7 } }];
  const file = (list) => JSON.stringify(exerciseSet(list));
  assert.equal(readExercises(file(good))[0].kind, "missed_win");
  assert.equal(readExercises(file(good))[0].side, 1);
  assert.equal(setKey(readExercises(file(good))), setKey(good));
  assert.notEqual(setKey(good), setKey([{ ...good[0], moves: THREE.slice(0, 5), to_move: 2 }]));
  const bad = [
    [{}, /exercise 2 has no moves/],
    [{ ...good[0], kind: "loss" }, /unknown kind/],
    [{ ...good[0], to_move: 2 }, /not the one to move/],
    [{ ...good[0], moves: [[0, 0], [0, 0]] }, /occupied/],
  ];
  for (const [exercise, message] of bad) assert.throws(() => readExercises(file([good[0], exercise])), message);
  assert.throws(() => readExercises(JSON.stringify(good)), /not an exercises file/);
});

test("Next goes to the exercise due soonest: a missed one comes back sooner than a solved one", () => {
  // Nothing to go to: no exercise, or only the one shown.
  assert.equal(nextExercise(0, 0, {}), null);
  assert.equal(nextExercise(1, 0, {}), null);
  // Never tried: in order from after the one shown, round to the start.
  assert.equal(nextExercise(4, 0, {}), 1);
  assert.equal(nextExercise(4, 3, {}), 0);
  // A set of four worked through: 0 missed at step 1, 1 solved at step 2, 2 and 3 solved at 3 and 4.
  let plan = {};
  plan[0] = scheduled(plan[0], 1, false);
  plan[1] = scheduled(plan[1], 2, true);
  plan[2] = scheduled(plan[2], 3, true);
  plan[3] = scheduled(plan[3], 4, true);
  // The miss is due first, long before the solved ones.
  assert.equal(nextExercise(4, 3, plan), 0);
  assert.ok(plan[0].due < Math.min(plan[1].due, plan[2].due, plan[3].due));
  // Solved again, an exercise waits twice as long as the time before.
  const once = scheduled(undefined, 10, true);
  const twice = scheduled(once, 20, true);
  assert.equal(twice.due - 20, 2 * (once.due - 10));
  // A miss puts it back at the start, however well it was known.
  assert.deepEqual(scheduled(twice, 30, false), scheduled(undefined, 30, false));
  plan = { 1: scheduled(undefined, 1, true) };
  assert.equal(nextExercise(3, 0, plan), 2, "the never-tried one before the solved one");
});

test("a set's progress and the exercise being solved are kept, and a refused write deletes nothing", () => {
  const map = new Map();
  let full = false;
  const local = {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => {
      if (full && v.length > 200) throw new Error("QuotaExceededError");
      map.set(k, v);
    },
    removeItem: (k) => map.delete(k),
  };
  map.set("quorna-game-1", "another's data");
  const store = new PracticeStore(local);
  const progress = store.progress("k");
  assert.deepEqual([progress.solved.size, progress.step, progress.index], [0, 0, null]);
  Object.assign(progress, { index: 2, step: 5, name: "club.json", exercises: [{ moves: THREE, kind: "missed_win" }] });
  progress.solved.add(1);
  progress.plan[1] = { box: 1, due: 8 };
  assert.equal(store.keep("k", progress), true);
  store.setOpen("k");
  const back = new PracticeStore(local).progress("k");
  assert.deepEqual([[...back.solved], back.plan, back.step, back.index, back.name, back.exercises.length],
    [[1], { 1: { box: 1, due: 8 } }, 5, 2, "club.json", 1]);
  assert.equal(new PracticeStore(local).open(), "k");
  // A full storage: the progress kept without the set's exercises, nobody's data removed.
  full = true;
  progress.exercises = Array.from({ length: 50 }, () => ({ moves: THREE, kind: "missed_win" }));
  assert.equal(store.keep("k", progress), true);
  assert.equal(store.progress("k").exercises, null);
  assert.equal(map.get("quorna-game-1"), "another's data");
  // An older store's list of solved exercises is read as such.
  map.set("quorna-practice-old", "[0, 2]");
  assert.deepEqual([...store.progress("old").solved], [0, 2]);
});
