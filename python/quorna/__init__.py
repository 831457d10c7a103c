"""Quorna's Python side: the board's relay (quorna.board, on aiohttp). The
match driver and the soak run the page's own manager under node (tools/)."""
