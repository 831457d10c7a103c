"""Quorna's Python side: the board's server (quorna.board). Standard library only.
The match driver and the soak run the page's own manager under node (tools/);
the modules below serve only the server:

  quorna.referee  the board, its colours, five in a row, a move reply checked
  quorna.engine   an engine process behind pipes, read with deadlines
  quorna.records  SGF, Gomocup's .psq and the protocol's BOARD lines
"""
