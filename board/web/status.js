// What the page says about its game: the status in the header, the players,
// the message line (a toast at the foot of the screen, wherever the person
// has scrolled), an engine's fault and the protocol log.
"use strict";

import { COLOUR } from "./rules.js";
import { ERROR, HINT, MessageLine, moment } from "./messages.js";
import { moveTime } from "./format.js";

const $ = (id) => document.getElementById(id);

export class StatusLine {
  constructor() {
    this.message = new MessageLine();
    this.logShown = "";   // the game and log length the protocol log shows
  }

  // An error (a refusal, a malformed file) or a hint, about the moment of
  // the game it is said in; it goes when the game moves on.
  say(text, kind, shown) {
    this.message.say(text, kind, moment(shown));
  }

  clear() {
    this.message.clear();
  }

  // Whether the message line is empty now, so that a note may take it.
  quiet(shown) {
    return !this.message.current(moment(shown)).text;
  }

  render(shown, session) {
    const game = shown.state;
    $("status").textContent = shown.statusText();
    document.body.classList.toggle("thinking", Boolean(shown.thinking() && shown.atEnd));
    $("players").textContent = shown.playersText();
    $("position").textContent = (shown.shown - shown.setup) + " / " + (shown.length - shown.setup);
    $("pause").disabled = $("step").disabled = !session.watching();
    $("pause").textContent = session.paused ? "Resume" : "Pause";
    $("pause").setAttribute("aria-pressed", String(session.paused));
    $("undo").disabled = !(game && game.mode === "play");
    $("play-here").disabled = !game;
    $("export").disabled = !game;
    this.renderFault(shown);
    this.renderLog(shown);
    this.renderMessage(shown);
  }

  renderMessage(shown) {
    const m = this.message.current(moment(shown));
    $("message").textContent = m.kind === ERROR ? m.text : "";
    $("hint").textContent = m.kind === HINT ? m.text : "";
  }

  renderFault(shown) {
    const s = shown.state;
    const box = $("fault");
    if (!s || !s.fault || shown.thinking()) {
      box.hidden = true;
      return;
    }
    const f = s.fault;
    $("fault-text").textContent = f.engine + " (" + COLOUR[f.colour].toLowerCase() + ") failed: " +
      f.message + ". Its last line: " + (f.last_line === null ? "(none)" : JSON.stringify(f.last_line)) +
      ". The game is kept; retry the engine or start a new game.";
    box.hidden = false;
  }

  renderLog(shown) {
    const key = shown.id + ":" + shown.logCount;
    if (this.logShown === key) return;
    this.logShown = key;
    const lines = shown.log.map((e) => {
      const arrow = e.dir === "send" ? "→" : e.dir === "recv" ? "←" : "·";
      const time = e.ms === null || e.ms === undefined ? "" : "   (" + moveTime(e.ms) + ")";
      return "[" + e.engine + "] " + arrow + " " + e.line + time;
    });
    const cut = shown.log.length ? shown.log[0].n : 0;
    if (cut) lines.unshift("(" + cut + " earlier lines not kept: a game keeps the last 4,000 lines, 200,000 characters at most)");
    const log = $("log");
    log.textContent = lines.join("\n");
    log.scrollTop = log.scrollHeight;
  }
}

export { ERROR, HINT };
