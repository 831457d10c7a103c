#!/usr/bin/env python3
"""A soak of quorna-board: normal games on a few pipes while hostile clients
go through every case the relay must survive, one after another, for as long
as asked.

    /usr/bin/python3 tests/board/test_board_soak.py [--seconds 60]

The server runs under an open-file limit of 1,024 with Quorna (QUORNA_ENGINE,
else the good fake engine) for the games and the misbehaving fakes for the
hostile clients. It fails on a game that loses a move or faults, on a hostile
case that does not end as it must, on the server's memory growing by 64 MB
or more, on anything in the server's standard error (a traceback), and on a
program left after the server stops. It prints its figures."""
import argparse
import asyncio
import os
import random
import socket
import struct
import sys
import time

from test_board_server import (PING, TEXT, Pipe, Server, children, close_code, flood, leave,
                               masked, read_all, rss, upgraded, wait_dead)

GAMES = 3                   # pipes playing at once
MOVES_PER_GAME = 30
MOVE_SECONDS = 10           # an answer later than this is a lost move
GROWTH_MOST = 64 << 20


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(share * len(values)))] if values else 0.0


class Soak:
    def __init__(self, server, engine):
        self.server = server
        self.port = server.port
        self.engine = engine
        self.faults = []
        self.latencies = []
        self.games = 0
        self.cases = 0
        self.rss = []

    async def game(self, address):
        """One game as a page plays it: Quorna's every answer a legal move."""
        pipe = await Pipe.open(self.port, "/api/engines/" + self.engine, local=address)
        try:
            if await pipe.ask("START 20") != ["OK"]:
                raise AssertionError("START not answered OK")
            await pipe.send("INFO timeout_turn 100")
            taken = set()
            rng = random.Random()
            for _ in range(MOVES_PER_GAME // 2):
                move = next(m for m in iter(lambda: (rng.randrange(6, 14), rng.randrange(6, 14)),
                                            None) if m not in taken)
                taken.add(move)
                started = time.monotonic()
                await pipe.send("TURN %d,%d" % move)
                while True:
                    line = await pipe.line(MOVE_SECONDS)
                    if not line.startswith(("MESSAGE", "DEBUG")):
                        break
                self.latencies.append(time.monotonic() - started)
                answer = tuple(int(v) for v in line.split(","))
                if answer in taken or not all(0 <= v < 20 for v in answer):
                    raise AssertionError("an illegal answer %r" % line)
                taken.add(answer)
            await pipe.send("END")
            lines, code, why = await pipe.end(MOVE_SECONDS)
            if (code, why) != (4000, "exited with status 0"):
                raise AssertionError("ended with %s %s after %r" % (code, why, lines))
            self.games += 1
        finally:
            await pipe.session.close()

    async def player(self, address, until):
        while time.monotonic() < until:
            try:
                await self.game(address)
            except Exception as error:      # noqa: any fault of a game is the soak's finding
                self.faults.append("game from %s: %r" % (address, error))

    # -- the hostile clients, each a case that must end as it does

    async def leave(self, program, lines, count, polite):
        """The page goes: its program and its child are gone within 3 s."""
        pids, went = await leave(self.server, program, lines, count, polite, "127.0.0.9")
        left = await asyncio.to_thread(wait_dead, pids, 3 - (time.monotonic() - went))
        if len(pids) < count or left:
            raise AssertionError("of %r, %r still there 3 s after the page went" % (pids, left))

    async def orphan(self):
        pipe = await Pipe.open(self.port, "/api/engines/Orphan", local="127.0.0.9")
        said = await pipe.line()        # its last words, as it exits
        started = time.monotonic()
        ending = await pipe.end()
        if (said, ending) != ("OK", ([], 4000, "exited with status 0")) \
                or time.monotonic() - started > 3:
            raise AssertionError("orphan: %r %r" % (said, ending))

    def flood(self, path, data, read_after, code):
        got = flood(self.port, path, data, 2, read_after)
        if code is not None and close_code(got) != code:
            raise AssertionError("a flood on %s closed with %r" % (path, close_code(got)))

    def fragments(self):
        sock, got = upgraded(self.port, "/api/engines/Echo")
        with sock:
            sock.sendall(masked(TEXT, b"a" * 40000, False) + masked(0, b"b" * 40000))
            got += read_all(sock, 5)[0]
        if close_code(got) != 1009 or b"ab" in got:
            raise AssertionError("fragments over the cap: %r" % close_code(got))

    def ping_reset(self):
        sock, _ = upgraded(self.port, "/api/engines/Good")
        sock.sendall(masked(PING, b"x") * 20)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()

    def cases_(self):
        get = b"GET /api/engines HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.port
        blocking = lambda f, *a: asyncio.to_thread(f, *a)     # noqa: E731
        return [
            ("a page leaves a program that writes for ever", lambda: self.leave("Babble", [], 1, True)),
            ("a page resets on a program that never reads",
             lambda: self.leave("Deaf", ["w" * 65000] * 4, 2, False)),
            ("a page leaves a program that thinks with a child",
             lambda: self.leave("Hang", ["START 20", "BEGIN"], 2, True)),
            ("a program exits while its child holds the pipe", self.orphan),
            ("empty frames to a blocked pipe",
             lambda: blocking(self.flood, "/api/engines/Deaf", masked(TEXT) * 500000, True, 1008)),
            ("1-byte lines", lambda: blocking(self.flood, "/api/engines/Deaf",
                                              masked(TEXT, b"x") * 500000, True, 1008)),
            ("pings, pongs unread", lambda: blocking(self.flood, "/api/engines/Good",
                                                     masked(PING) * 500000, False, None)),
            ("pipelined requests unread",
             lambda: blocking(self.flood, None, get * 100000, False, None)),
            ("a line in fragments over the cap", lambda: blocking(self.fragments)),
            ("pings, then a reset", lambda: blocking(self.ping_reset)),
        ]

    async def hostile(self, until):
        cases = self.cases_()
        while time.monotonic() < until:
            for name, case in cases:
                if time.monotonic() >= until:
                    break
                try:
                    await asyncio.wait_for(case(), 30)
                    self.cases += 1
                except Exception as error:      # noqa: the soak's finding
                    self.faults.append("%s: %r" % (name, error))

    async def watch(self, until):
        while time.monotonic() < until + 2:
            self.rss.append(rss(self.server.proc.pid))
            await asyncio.sleep(0.1)

    async def run(self, seconds):
        until = time.monotonic() + seconds
        await asyncio.gather(self.watch(until), self.hostile(until),
                             *(self.player("127.0.0.%d" % (2 + i), until) for i in range(GAMES)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60.0)
    args = parser.parse_args()
    quorna = os.environ.get("QUORNA_ENGINE")
    server = Server()
    soak = Soak(server, "Quorna" if quorna else "Good")
    started = time.monotonic()
    try:
        asyncio.run(soak.run(args.seconds))
    finally:
        pids = server.pids()
        left = children(server.proc.pid)
        code, _, err = server.stop()
    elapsed = time.monotonic() - started
    base = soak.rss[0]
    print("soak of %.0f s with %s: %d games (%d moves; answer p50 %.0f ms, p99 %.0f ms, "
          "slowest %.0f ms), %d hostile cases; server RSS %.1f MB at the start, at most "
          "%.1f MB (+%.1f), %.1f MB at the end" % (
              elapsed, soak.engine, soak.games, len(soak.latencies),
              1000 * percentile(soak.latencies, 0.5), 1000 * percentile(soak.latencies, 0.99),
              1000 * max(soak.latencies or [0]), soak.cases, base / 2**20, max(soak.rss) / 2**20,
              (max(soak.rss) - base) / 2**20, soak.rss[-1] / 2**20))
    if left:
        soak.faults.append("programs running at the end: %r" % left)
    dead = wait_dead(pids)
    if dead:
        soak.faults.append("programs left after the server stopped: %r" % dead)
    if code != 0 or err:
        soak.faults.append("the server ended with %d and wrote %r" % (code, err[:2000]))
    if max(soak.rss) - base >= GROWTH_MOST:
        soak.faults.append("the server's memory grew by %.1f MB" % ((max(soak.rss) - base) / 2**20))
    if not soak.games or not soak.cases:
        soak.faults.append("no game or no hostile case finished")
    # Ten samples across the run: a slow leak shows as a rising line.
    step = max(1, len(soak.rss) // 10)
    print("server RSS across the run (MB): " + " ".join(
        "%.1f" % (value / 2**20) for value in soak.rss[::step]))
    for fault in soak.faults:
        print("FAULT: " + fault)
    print("%d passed, %d failed" % (soak.games + soak.cases, len(soak.faults)))
    return 1 if soak.faults else 0


if __name__ == "__main__":
    sys.exit(main())
