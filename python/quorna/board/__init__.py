"""quorna-board's server: a relay between the page and the programs it plays.

  front     the HTTP front: the page's files, the engine list, the upgrades
            to pipes, Host and Origin checks, connection deadlines and limits
  pipes     one program behind one WebSocket, a line per message each way
  cli       the command line, signals and serving

The page keeps the game; the server keeps nothing between requests."""
