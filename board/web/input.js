// Mouse, touch and keyboard on the board. A mouse click plays at once; a tap
// shows a stone first and plays on a second tap of the same cell, since a
// finger covers several cells of a phone's board. The keyboard moves a cursor
// over the board and plays with Enter or Space; elsewhere its arrows step
// through the moves, wherever focus is except in a text field. render() draws the cursor.
"use strict";


// Fields that want the keys themselves: text of any kind, and the slider.
function typing(target) {
  if (!(target instanceof Element)) return false;
  if (target.isContentEditable || target.closest("textarea")) return true;
  const input = target.closest("input");
  return Boolean(input) && !["checkbox", "radio", "button", "submit", "reset", "file", "color"].includes(input.type);
}

export class Input {
  // hooks: play(x, y), preview(cell) (null clears; false when the cell is
  // only shown, not previewed), hover(cell), cursor(cell),
  // step(n) (a move number), moves() (how many), shown() (how many shown).
  constructor(drawing, hooks) {
    this.drawing = drawing;
    this.hooks = hooks;
    this.cursor = null;
    this.focused = false;
    this.previewed = null;
    this.pointerType = "mouse";
    const svg = drawing.svg;
    svg.addEventListener("pointerdown", (e) => { this.pointerType = e.pointerType || "mouse"; });
    // A click on the board does not take focus from where it was, so the
    // arrow keys keep stepping through moves after playing with the mouse.
    svg.addEventListener("mousedown", (e) => e.preventDefault());
    svg.addEventListener("click", (e) => this.click(e));
    svg.addEventListener("pointermove", (e) => {
      if (e.pointerType === "mouse") hooks.hover(drawing.cellAt(e.clientX, e.clientY));
    });
    svg.addEventListener("pointerleave", (e) => { if (e.pointerType === "mouse") hooks.hover(null); });
    svg.addEventListener("focus", () => {
      this.focused = true;
      this.moveCursor(this.cursor || hooks.start());
    });
    svg.addEventListener("blur", () => {
      this.focused = false;
      hooks.cursor(null);
    });
    document.addEventListener("keydown", (e) => this.key(e));
  }

  click(e) {
    const cell = this.drawing.cellAt(e.clientX, e.clientY);
    if (!cell) return;
    if (this.pointerType === "touch") {
      if (this.previewed && this.previewed[0] === cell[0] && this.previewed[1] === cell[1]) {
        this.clearPreview();
        this.hooks.play(cell[0], cell[1]);
      } else {
        // A cell that cannot be played is shown, not previewed: a second tap explains it again.
        this.previewed = cell;
        if (this.hooks.preview(cell) === false) this.previewed = null;
      }
      return;
    }
    this.clearPreview();
    this.hooks.play(cell[0], cell[1]);
  }

  clearPreview() {
    if (!this.previewed) return;
    this.previewed = null;
    this.hooks.preview(null);
  }

  // The cursor's cell while the board has the focus.
  shownCursor() {
    return this.focused ? this.cursor : null;
  }

  moveCursor(cell) {
    this.cursor = cell;
    this.hooks.cursor(cell);
  }

  key(e) {
    if (e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey || typing(e.target)) return;
    const onBoard = e.target === this.drawing.svg;
    const h = this.hooks;
    if (e.key === "Escape") {
      this.clearPreview();
      return;
    }
    if (onBoard) {
      const d = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
      if (d) {
        e.preventDefault();
        const [x, y] = this.cursor || h.start();
        const last = this.drawing.size - 1;
        this.moveCursor([Math.min(last, Math.max(0, x + d[0])), Math.min(last, Math.max(0, y + d[1]))]);
        return;
      }
      if ((e.key === "Enter" || e.key === " ") && this.cursor) {
        e.preventDefault();
        h.play(this.cursor[0], this.cursor[1]);
        return;
      }
    }
    // Buttons take Enter and Space, a select its up and down: the rest steps.
    const steps = {
      ArrowLeft: h.shown() - 1, ArrowRight: h.shown() + 1, PageUp: h.shown() - 10, PageDown: h.shown() + 10,
      Home: 0, End: h.moves(),
    };
    if (e.key in steps) {
      e.preventDefault();
      h.step(steps[e.key]);
    }
  }
}
