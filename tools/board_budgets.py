#!/usr/bin/env python3
"""The relay's budgets met by a page that means harm, with the real programs.

    /usr/bin/python3 tools/board_budgets.py --engine build/pbrain-quorna \\
        --analyse build/quorna-analyse --review-line GAME_FILE [--pipes 4] [--queue 100] \\
        [--phases board,slots,review]

Starts board/quorna-board on a free loopback port with its default budgets,
then, one after the other:

  board   a BOARD block to Quorna that never ends, entries sent as fast as
          the relay's message rate lets: how far Quorna's memory grew, the
          relay's close, and the time from the close to Quorna gone
  slots   one client from three loopback addresses, no page's cookie, takes
          every place (32: 12, 12 and 8 pipes to Quorna); then a page asks
          for four: how many it got, and how long each took to answer START
          (a place freed, its program killed, Quorna started)
  review  --pipes review pipes of one page, each sent --queue copies of the
          game in GAME_FILE (one line) at once: the CPU each quorna-analyse
          spent before its pipe was closed, when, why, and the time from the
          close to the program gone; the relay's own CPU meanwhile

It prints what it measured and fails (exit status 1) when a pipe is not
closed for its budget or a program outlives its pipe by 5 s. It judges no
figure.
"""
import argparse
import asyncio
import os
import re
import select
import signal
import subprocess
import sys
import time

import aiohttp

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_load import children, stat_fields  # noqa: E402
LAUNCHER = os.path.join(REPO, "board", "quorna-board")
TICKS = os.sysconf("SC_CLK_TCK")


def stat(pid):
    """(CPU seconds, resident MB) of a live process, or None."""
    fields = stat_fields(pid)
    if fields is None or fields[0] == "Z":
        return None
    return ((int(fields[11]) + int(fields[12])) / TICKS,
            int(fields[21]) * os.sysconf("SC_PAGE_SIZE") / 2**20)


class Watched:
    """The programs of the server, sampled every 50 ms: each one's last CPU
    time, its largest memory, and when it was last seen alive."""

    def __init__(self, server_pid):
        self.server_pid = server_pid
        self.seen = {}          # pid -> [cpu, most MB, last seen]

    async def run(self):
        while True:
            now = time.monotonic()
            for pid in children(self.server_pid):
                got = stat(pid)
                if got is not None:
                    entry = self.seen.setdefault(pid, [0.0, 0.0, now])
                    entry[0], entry[1], entry[2] = got[0], max(entry[1], got[1]), now
            await asyncio.sleep(0.05)

    def new(self, before):
        return {pid: entry for pid, entry in self.seen.items() if pid not in before}


async def gone_after(pid, since):
    """Seconds from since until pid is no longer alive (5 s at most)."""
    while stat(pid) is not None and time.monotonic() - since < 5:
        await asyncio.sleep(0.005)
    return time.monotonic() - since if stat(pid) is None else None


async def board_phase(port, watched):
    before = set(watched.seen)
    async with aiohttp.ClientSession() as session:
        socket = await session.ws_connect("http://127.0.0.1:%d/api/engines/Quorna" % port,
                                          headers={"Origin": "http://127.0.0.1:%d" % port})
        await socket.send_str("START 20")
        await socket.receive()
        # Quorna is up: seen now, whatever comes next.
        pid, = [p for p in children(watched.server_pid) if p not in before]
        watched.seen[pid] = [0.0, stat(pid)[1], time.monotonic()]
        await socket.send_str("BOARD")
        sent = 0
        started = time.monotonic()
        entry = "1," * 30000        # an entry as long as a page's line may be
        closing = asyncio.get_running_loop().create_task(socket.receive(50))
        while not closing.done() and time.monotonic() - started < 40:
            # Within the relay's rates: 500 a second.
            try:
                for _ in range(5):
                    await socket.send_str(entry)
                    sent += 1
            except ConnectionError:
                break
            await asyncio.sleep(0.01)
        await closing
        closed = time.monotonic()
        code, why = socket.close_code, getattr(closing.result(), "extra", None)
    entry = watched.seen[pid]
    gone = await gone_after(pid, closed)
    print("board: %d entries of 60,000 bytes sent; closed %s %r after %.2f s; Quorna's memory "
          "at most %.1f MB; gone %.0f ms after the close"
          % (sent, code, why, closed - started, entry[1],
             1000 * gone if gone is not None else -1))
    return code == 4005 and gone is not None


async def slots_phase(port):
    origin = {"Origin": "http://127.0.0.1:%d" % port}
    sessions = []

    async def quorna(local=None, cookie=None):
        connector = aiohttp.TCPConnector(local_addr=(local, 0)) if local else None
        session = aiohttp.ClientSession(connector=connector)
        sessions.append(session)
        headers = dict(origin, **({"Cookie": cookie} if cookie else {}))
        socket = await session.ws_connect("http://127.0.0.1:%d/api/engines/Quorna" % port,
                                          headers=headers)
        await socket.send_str("START 20")
        message = await socket.receive(10)
        return socket, message
    held = []
    for local, count in (("127.0.0.2", 12), ("127.0.0.3", 12), ("127.0.0.4", 8)):
        for _ in range(count):
            held.append(await quorna(local))
    taken = sum(message.data == "OK" for _, message in held)
    times, got, page = [], 0, []
    for _ in range(4):
        started = time.monotonic()
        page.append(await quorna(cookie="quorna-page=" + "1" * 32))
        times.append(time.monotonic() - started)
        got += page[-1][1].data == "OK"

    async def closed_for_another(socket):
        try:
            message = await socket.receive(1)
        except asyncio.TimeoutError:
            return False
        return message.type == aiohttp.WSMsgType.CLOSE and message.data == 1013
    given_up = sum(await asyncio.gather(*(closed_for_another(socket) for socket, _ in held)))
    for session in sessions:
        await session.close()
    print("slots: the client took %d places; the page got %d of 4, in %s ms; %d of the "
          "client's pipes gave their place up" % (taken, got, ", ".join(
              "%.0f" % (1000 * t) for t in times), given_up))
    return taken == 32 and got == 4


async def review_phase(port, watched, line, pipes, queue):
    before = set(watched.seen)
    cookie = "quorna-page=" + "0" * 32
    headers = {"Origin": "http://127.0.0.1:%d" % port, "Cookie": cookie}
    session = aiohttp.ClientSession()
    sockets = [await session.ws_connect("http://127.0.0.1:%d/api/review" % port,
                                        headers=headers, max_msg_size=0) for _ in range(pipes)]
    started = time.monotonic()
    for socket in sockets:
        for _ in range(queue):
            await socket.send_str(line)

    async def until_closed(socket):
        answers = 0
        while True:
            message = await socket.receive()
            if message.type != aiohttp.WSMsgType.TEXT:
                return answers, message.data, message.extra, time.monotonic()
            answers += 1
    endings = await asyncio.gather(*(until_closed(socket) for socket in sockets))
    await session.close()
    programs = watched.new(before)
    ok = True
    for (answers, code, why, closed), (pid, entry) in zip(sorted(endings, key=lambda e: e[3]),
                                                          sorted(programs.items(),
                                                                 key=lambda p: p[1][2])):
        gone = await gone_after(pid, closed)
        print("review: %d answers, %.1f s of CPU, closed %s %r after %.1f s; gone %.0f ms "
              "after the close" % (answers, entry[0], code, why, closed - started,
                                   1000 * gone if gone is not None else -1))
        ok = ok and code == 4006 and gone is not None
    return ok


async def main_async(args, server_pid, port):
    watched = Watched(server_pid)
    watching = asyncio.get_running_loop().create_task(watched.run())
    ok = True
    if "board" in args.phases:
        ok = await board_phase(port, watched)
    if "slots" in args.phases:
        ok = await slots_phase(port) and ok
    if "review" in args.phases:
        with open(args.review_line) as f:
            line = f.readline().strip()
        review_started = time.monotonic()
        relay_cpu = stat(server_pid)[0]
        ok = await review_phase(port, watched, line, args.pipes, args.queue) and ok
        print("relay: %.2f s of CPU in the %.0f s of the review phase"
              % (stat(server_pid)[0] - relay_cpu, time.monotonic() - review_started))
    watching.cancel()
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, help="pbrain-quorna")
    parser.add_argument("--analyse", required=True, help="quorna-analyse")
    parser.add_argument("--review-line", help="a file whose first line is a game")
    parser.add_argument("--pipes", type=int, default=4)
    parser.add_argument("--queue", type=int, default=100)
    parser.add_argument("--phases", type=lambda text: text.split(","), default=["board", "slots", "review"])
    args = parser.parse_args()
    server = subprocess.Popen([LAUNCHER, "--port", "0", "--engine", "Quorna=" + args.engine,
                               "--analyse", args.analyse],
                              stdout=subprocess.PIPE, text=True)
    ready = select.select([server.stdout], [], [], 30)[0]
    match = re.search(r":(\d+)/", server.stdout.readline() if ready else "")
    if not match:
        server.kill()
        sys.exit("board_budgets: the server did not start")
    try:
        ok = asyncio.run(main_async(args, server.pid, int(match.group(1))))
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=30)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
