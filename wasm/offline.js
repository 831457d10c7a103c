// The static site's start: its service worker keeps the site for offline use.
// It registers after the page has loaded, so that its copying of the whole site
// does not compete with the first visit's own requests. A page opened from disk
// or without service workers plays all the same.
"use strict";

if ("serviceWorker" in navigator && location.protocol !== "file:") {
  const register = () => navigator.serviceWorker.register("sw.js").catch(() => { /* plays online only */ });
  if (document.readyState === "complete") register();
  else window.addEventListener("load", register);
}
