"""Quorna's Python side: driving Gomocup engines, refereeing their games, game
records, and the board's server (quorna.board). Standard library only.

  quorna.referee  the board, its colours, five in a row, a move reply checked
  quorna.engine   an engine process behind pipes, read with deadlines
  quorna.records  SGF, Gomocup's .psq and the protocol's BOARD lines
"""
