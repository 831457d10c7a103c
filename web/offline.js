// The static site's start: its service worker keeps the site for offline use.
// A page opened from disk or without service workers plays all the same.
"use strict";

if ("serviceWorker" in navigator && location.protocol !== "file:") {
  navigator.serviceWorker.register("sw.js").catch(() => { /* plays online only */ });
}
