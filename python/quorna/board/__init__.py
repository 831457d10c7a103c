"""quorna-board's server: play Gomocup engines and watch them think, in the browser.

  front     the HTTP front: one handler per route, every input checked first
  games     the games, their rules and limits
  engines   the engine processes behind the games, and the analyser
  cli       the command line, signals and serving

The records it imports and exports come from quorna.records."""
