// programs/review_jobs.mjs: the archive tool's shares, pool and progress words.
import { test } from "node:test";
import assert from "node:assert/strict";
import { duration, parseShard, Pool, progressWords, shardOf } from "../../programs/review_jobs.mjs";

test("a game's share: from its key alone, the shares of many keys near even", () => {
  const keys = Array.from({ length: 4000 }, (_, i) => "round" + (i % 7) + "/game" + i + ".review.sgf#" + (1 + (i % 3)));
  const counts = [0, 0, 0, 0];
  for (const key of keys) counts[shardOf(key, 4) - 1]++;
  for (const n of counts) assert.ok(n > 900 && n < 1100, String(counts));
  assert.ok(keys.every((key) => shardOf(key, 1) === 1));
  assert.deepEqual(["1/1", "2/3", "3/3", "0/3", "4/3", "1", "a/2", "1/2/3", " 1/2"].map(parseShard),
    [{ index: 1, count: 1 }, { index: 2, count: 3 }, { index: 3, count: 3 }, null, null, null, null, null, null]);
});

test("a pool starts its tasks in order on at most its size of workers, made when first needed", async () => {
  let made = 0;
  const pool = new Pool(2, () => ({ id: ++made }));
  const started = [];
  const release = [];
  const tasks = [0, 1, 2, 3].map((n) => pool.run(async (worker) => {
    started.push([n, worker.id]);
    await new Promise((resolve) => release.push(resolve));
    return n;
  }));
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(started, [[0, 1], [1, 2]]);
  release[1]();
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(started, [[0, 1], [1, 2], [2, 2]]);
  release[0]();
  await new Promise((resolve) => setImmediate(resolve));
  release[2]();
  release[3]();
  assert.deepEqual(await Promise.all(tasks), [0, 1, 2, 3]);
  assert.deepEqual(started.map(([n]) => n), [0, 1, 2, 3]);
  assert.equal(pool.all().length, 2);
});

test("progress in words: the games done of all, the rate, the time left", () => {
  assert.equal(progressWords({ done: 0, total: 112, reviewed: 0, seconds: 3 }), "0 of 112 games reviewed");
  // 12 in 5 s is 2.4 a second; the 100 left take 41.7 s.
  assert.equal(progressWords({ done: 12, total: 112, reviewed: 12, seconds: 5 }), "12 of 112 games reviewed, 2.4 a second, about 42 s left");
  // 30 kept from before, 10 reviewed in 20 s: 30 a minute, 9960 left at that rate.
  assert.equal(progressWords({ done: 40, total: 10000, reviewed: 10, seconds: 20 }), "40 of 10000 games reviewed, 30.0 a minute, about 5.5 h left");
  assert.equal(progressWords({ done: 5, total: 5, reviewed: 5, seconds: 2 }), "5 of 5 games reviewed, 2.5 a second");
  assert.deepEqual([0.2, 89, 90, 600, 5399, 5400].map(duration), ["1 s", "89 s", "2 min", "10 min", "90 min", "1.5 h"]);
});
