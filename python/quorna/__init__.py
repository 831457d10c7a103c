"""Quorna's Python side: driving Gomocup engines, refereeing their games, game
records (standard library only), and the board's relay (quorna.board, on
aiohttp).

  quorna.referee  the board, its colours, five in a row, a move reply checked
  quorna.engine   an engine process behind pipes, read with deadlines
  quorna.records  SGF, Gomocup's .psq and the protocol's BOARD lines
"""
