// Practice's progress in the browser's storage, loaded with practice.
"use strict";

import { PRACTICE_OPEN, practiceOpen } from "./storage.js";

// The progress through each set of exercises, in localStorage under the
// set's key (practice.js's setKey), so that a set opened again goes on where
// it was left: the exercises solved (their numbers, from 0), each one's place
// in the spaced repetition (plan: {n: {box, due}}), how many exercises were
// begun (step), the one being solved (index), and the set itself (name and
// exercises), so that a reload takes it up again; OPEN names the set being
// practised (storage.js's, read at the page's start). A refused write (a full quota) deletes nothing of anyone's:
// the set's exercises are left out and the progress alone tried, else the
// progress stays for this visit only.
const PRACTICE = "quorna-practice-";

const fresh = () => ({ solved: new Set(), plan: {}, step: 0, index: null, name: "", exercises: null });

export class PracticeStore {
  constructor(local = globalThis.localStorage) {
    this.local = local;
  }

  // The progress of the set of key; an older store's list of solved numbers is read as such.
  progress(key) {
    let kept;
    try {
      kept = JSON.parse(this.local.getItem(PRACTICE + key) || "null");
    } catch (e) {
      kept = null;
    }
    const out = fresh();
    const solved = Array.isArray(kept) ? kept : kept && Array.isArray(kept.solved) ? kept.solved : [];
    out.solved = new Set(solved.filter(Number.isInteger));
    if (!kept || Array.isArray(kept)) return out;
    if (kept.plan && typeof kept.plan === "object") {
      for (const [n, e] of Object.entries(kept.plan)) {
        if (e && Number.isInteger(e.box) && Number.isFinite(e.due)) out.plan[n] = { box: e.box, due: e.due };
      }
    }
    if (Number.isInteger(kept.step)) out.step = kept.step;
    if (Number.isInteger(kept.index)) out.index = kept.index;
    if (typeof kept.name === "string") out.name = kept.name;
    if (Array.isArray(kept.exercises)) out.exercises = kept.exercises;
    return out;
  }

  // Keeps progress (progress()'s shape) under key; false when only this visit keeps it.
  keep(key, progress) {
    const entry = { solved: [...progress.solved].sort((a, b) => a - b), plan: progress.plan, step: progress.step,
      index: progress.index, name: progress.name };
    for (const withSet of [true, false]) {
      try {
        this.local.setItem(PRACTICE + key, JSON.stringify(withSet ? { ...entry, exercises: progress.exercises } : entry));
        return true;
      } catch (e) {
        // tried again without the exercises, which are the bulk
      }
    }
    return false;
  }

  // The key of the set being practised, or null.
  open() {
    return practiceOpen(this.local);
  }

  setOpen(key) {
    try {
      if (key === null) this.local.removeItem(PRACTICE_OPEN);
      else this.local.setItem(PRACTICE_OPEN, key);
    } catch (e) {
      // practice not taken up again after a reload
    }
  }
}
