// A classic script, which a browser runs where it loads no modules: from disk
// (file://) it refuses board.js and the page would say "Loading…" for ever.
// board.js clears the timer as it starts; otherwise the status says why.
"use strict";
(function () {
  function tell() {
    if (window.quornaStarted) return;
    document.getElementById("status").textContent = location.protocol === "file:"
      ? "This page was opened from disk, where browsers load no modules: open quorna.html beside it " +
        "(the whole board in one file, which works from disk), or serve this folder from a web server."
      : "The page's modules did not load; reload the page.";
  }
  document.addEventListener("DOMContentLoaded", function () {
    // From disk the modules have already failed by now; elsewhere they get a second.
    if (location.protocol === "file:") tell();
    else window.quornaLoading = setTimeout(tell, 1000);
  });
})();
