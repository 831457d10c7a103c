// The site's service worker: every file of the site is kept at the first
// visit, so that the board loads and plays with no network at all: what the
// board needs to play as it installs, the panels the page loads only when
// asked for (LATER) once it is active, so that they never hold up a phone's
// first visit. Files come
// from the cache first; a new site (its list and digest below change) replaces
// the old cache whole. Requests the cache does not hold (the page's probe for a
// board server, say) go to the network as they would without this worker.
"use strict";

const CACHE = "quorna-@DIGEST@";
const FILES = @FILES@;
const LATER = @LATER@;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("quorna-") && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim())
    .then(() => caches.open(CACHE))
    .then((cache) => cache.addAll(LATER)));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(request)));
});
