#!/usr/bin/env python3
"""Load on the board's relay, from clients on this machine's loopback.

    /usr/bin/python3 tools/board_load.py --engine build/pbrain-quorna [--seconds 5]

Starts board/quorna-board (this source tree's launcher, or --launcher's) on
a free loopback port with Quorna as its engine and its open-file limit
lowered to --open-files (1,024, a user's default), then, each phase bounded
in time and in count:

  page   GET / by 1, 8 and 32 clients at once, each on a connection it keeps
  move   moves against Quorna over pipes by as many clients (each from an
         address of its own, 127.0.0.2 on; at most 32 at once, the relay's
         limit): each opens a WebSocket to /api/engines/Quorna, says START 20, and plays random
         moves near the middle as the page would (its TURN, Quorna's answer),
         40 moves a game, RESTART between games
  idle   GET / on a new connection each time, first alone, then with --idle
         (1,000) connections open that send nothing (the server holds as
         many as its open files allow and closes the longest idle of them to
         make room), then GET / on a kept connection with them still open

It prints requests (or moves) per second, p50 and p99, the CPU time per
request of the server, of its engines and of the clients, and for the idle
phase how many of the idle connections the server held.

It fails (exit status 1) on any failed request or pipe, on a program left
after the server stops, on a server that does not exit with status 0 or
writes to its standard error (where it would report running out of files).
No figure is compared with a target. --short runs every phase briefly, for
CI. --phases page,idle leaves the pipes out (for a server without them).
"""
import argparse
import asyncio
import http.client
import os
import random
import re
import resource
import select
import signal
import socket
import subprocess
import sys
import threading
import time

import aiohttp

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "python"))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from quorna.board.pipes import MESSAGE_RATE  # noqa: E402
from processes import children, started, stat_fields  # noqa: E402
LAUNCHER = os.path.join(REPO, "board", "quorna-board")
HOST = "127.0.0.1"
MOVES_PER_GAME = 40


# ---------------------------------------------------------------- the server

def cpu_seconds(pid):
    """(the process's own CPU seconds, its reaped children's) from /proc."""
    fields = stat_fields(pid)
    if fields is None:
        raise ProcessLookupError(pid)
    ticks = os.sysconf("SC_CLK_TCK")
    return ((int(fields[11]) + int(fields[12])) / ticks,
            (int(fields[13]) + int(fields[14])) / ticks)


class Server:
    """quorna-board as a child process under an open-file limit, watched
    from outside: every program it starts."""

    def __init__(self, launcher, engine, open_files):
        def limit():
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, hard))
        self.proc = subprocess.Popen(
            [launcher, "--port", "0", "--host", HOST, "--engine", "Quorna=" + engine],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=limit)
        ready = select.select([self.proc.stdout], [], [], 30)[0]
        line = self.proc.stdout.readline() if ready else ""
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.proc.kill()
            self.proc.wait()
            raise SystemExit("board_load: the server did not start within 30 s: %r %s"
                             % (line, self.proc.stderr.read()))
        self.port = int(match.group(1))
        self.programs = {}               # pid -> start time, every program seen
        self.lock = threading.Lock()
        self.done = threading.Event()
        self.watcher = threading.Thread(target=self.watch, daemon=True)
        self.watcher.start()

    def watch(self):
        while not self.done.wait(0.1):
            self.note_programs()

    def note_programs(self):
        for pid in children(self.proc.pid):
            start = started(pid)
            if start is not None:
                with self.lock:
                    self.programs.setdefault(pid, start)

    def stop(self):
        """SIGTERM, then the programs it started that are still there."""
        self.done.set()
        self.watcher.join()
        self.note_programs()
        self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        errors = self.proc.stderr.read()
        self.proc.stdout.close()
        self.proc.stderr.close()
        deadline = time.monotonic() + 5
        left = list(self.programs.items())
        while left and time.monotonic() < deadline:
            left = [(pid, start) for pid, start in left if started(pid) == start]
            time.sleep(0.05)
        return code, errors, [pid for pid, _ in left]


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.errors = []

    def error(self, message):
        with self.lock:
            self.errors.append(message)


def measured(server, work):
    """(work's result, seconds, CPU seconds of the server, of its reaped
    programs, of this tool)."""
    server_cpu, programs_cpu = cpu_seconds(server.proc.pid)
    own_cpu = sum(os.times()[:2])
    started = time.perf_counter()
    result = work()
    taken = time.perf_counter() - started
    server_after, programs_after = cpu_seconds(server.proc.pid)
    return (result, taken, server_after - server_cpu, programs_after - programs_cpu,
            sum(os.times()[:2]) - own_cpu)


def percentile(sorted_times, fraction):
    if not sorted_times:
        return float("nan")
    return sorted_times[min(len(sorted_times) - 1, int(fraction * len(sorted_times)))]


def report(name, clients, times, seconds, server_cpu, programs_cpu, clients_cpu, what="requests"):
    count = max(1, len(times))
    times = sorted(times)
    print("%-5s %4s clients: %6d %s, %7.1f/s, p50 %6.2f ms, p99 %6.2f ms; "
          "CPU per one: server %.3f ms, engines %.3f ms, clients %.3f ms"
          % (name, clients, len(times), what, len(times) / seconds if seconds else 0,
             percentile(times, 0.50) * 1000, percentile(times, 0.99) * 1000,
             server_cpu * 1000 / count, programs_cpu * 1000 / count, clients_cpu * 1000 / count),
          flush=True)


# ---------------------------------------------------------------- GET /

def get_page(connection, tally):
    """One GET / on the connection; False after a failure (counted)."""
    try:
        connection.request("GET", "/")
        response = connection.getresponse()
        response.read()
        if response.status == 200:
            return True
        tally.error("GET /: %d" % response.status)
    except (OSError, http.client.HTTPException) as error:
        tally.error("GET /: %s" % error)
    return False


def page_clients(port, tally, clients, seconds, most):
    times = []
    end = time.monotonic() + seconds

    def client():
        connection = http.client.HTTPConnection(HOST, port, timeout=30)
        for _ in range(most):
            started = time.perf_counter()
            if time.monotonic() >= end or not get_page(connection, tally):
                break
            times.append(time.perf_counter() - started)
        connection.close()
    threads = [threading.Thread(target=client, daemon=True) for _ in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(seconds + 60)
    return times


def fresh_pages(port, tally, seconds, most):
    """GET / each on a new connection, one after another."""
    times = []
    end = time.monotonic() + seconds
    failed = len(tally.errors)
    while time.monotonic() < end and len(times) < most:
        started = time.perf_counter()
        connection = http.client.HTTPConnection(HOST, port, timeout=30)
        ok = get_page(connection, tally)
        connection.close()
        if ok:
            times.append(time.perf_counter() - started)
        elif len(tally.errors) - failed >= 1000:
            break
    if len(tally.errors) > failed:
        print("fresh %d requests failed, the first: %s"
              % (len(tally.errors) - failed, tally.errors[failed]), flush=True)
    return times


class IdleConnections:
    """Connections that connect and send nothing."""

    def __init__(self, port, count):
        self.socks = [socket.create_connection((HOST, port), timeout=30) for _ in range(count)]

    def held(self):
        """How many the server holds now: the rest it has closed."""
        time.sleep(0.2)
        return len(self.socks) - len(select.select(self.socks, [], [], 0)[0])

    def close(self):
        for sock in self.socks:
            sock.close()


# ---------------------------------------------------------------- moves over pipes

async def move_client(port, tally, end, most, times, seed):
    """Plays Quorna over one pipe as the page would, until the time or the
    count is up."""
    rng = random.Random(seed)
    moves_made = 0
    # Each from an address of its own, as people on other machines would be:
    # the relay's limit of pipes per client is not what is measured.
    connector = aiohttp.TCPConnector(local_addr=("127.0.0.%d" % (2 + seed % 250), 0))
    async with aiohttp.ClientSession(connector=connector) as session:
        try:
            async with session.ws_connect("http://%s:%d/api/engines/Quorna" % (HOST, port),
                                          headers={"Origin": "http://%s:%d" % (HOST, port)},
                                          autoping=False) as pipe:
                # A page sends a line or two a move, far below the relay's
                # rate of messages a client may send; played as fast as
                # Quorna answers, one pipe could send more, so each keeps
                # to half its burst and then to four fifths of its rate.
                burst, rate = MESSAGE_RATE[0] // 2, MESSAGE_RATE[1] * 4 // 5
                sent, began = 0, time.monotonic()

                async def ask(line):
                    nonlocal sent
                    ahead = (sent - burst) / rate - (time.monotonic() - began)
                    if ahead > 0:
                        await asyncio.sleep(ahead)
                    sent += 1
                    await pipe.send_str(line)
                    message = await pipe.receive(30)
                    if message.type != aiohttp.WSMsgType.TEXT:
                        raise ConnectionError("%s: %s %s" % (line, message.data, message.extra))
                    return message.data
                if await ask("START 20") != "OK":
                    raise ConnectionError("START 20 not answered OK")
                while moves_made < most and time.monotonic() < end:
                    taken = set()
                    for turn in range(MOVES_PER_GAME // 2):
                        free = [(x, y) for x in range(5, 15) for y in range(5, 15)
                                if (x, y) not in taken]
                        x, y = rng.choice(free)
                        taken.add((x, y))
                        started = time.perf_counter()
                        reply = await ask("TURN %d,%d" % (x, y))
                        times.append(time.perf_counter() - started)
                        taken.add(tuple(int(v) for v in reply.split(",")))
                        moves_made += 1
                        if moves_made >= most or time.monotonic() >= end:
                            break
                    if await ask("RESTART") != "OK":
                        raise ConnectionError("RESTART not answered OK")
                await pipe.send_str("END")
                message = await pipe.receive(30)
                if (message.type, message.data) != (aiohttp.WSMsgType.CLOSE, 4000):
                    raise ConnectionError("after END: %s %s" % (message.data, message.extra))
        except (OSError, aiohttp.ClientError, asyncio.TimeoutError) as error:
            tally.error("a pipe: %r" % error)


def move_clients(server, tally, clients, seconds, most):
    times = []

    async def run():
        end = time.monotonic() + seconds
        await asyncio.gather(*(move_client(server.port, tally, end, most, times, n)
                               for n in range(clients)))
    asyncio.run(run())
    # The engines have ended and been reaped: their CPU time is in.
    deadline = time.monotonic() + 5
    while children(server.proc.pid) and time.monotonic() < deadline:
        time.sleep(0.02)
    return times


# ---------------------------------------------------------------- the run

def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", required=True, help="pbrain-quorna")
    parser.add_argument("--launcher", default=LAUNCHER, help="the quorna-board to load")
    parser.add_argument("--clients", default="1,8,32",
                        help="numbers of clients at once, comma-separated (default 1,8,32)")
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each phase")
    parser.add_argument("--most", type=int, default=100000,
                        help="requests per client per phase at most")
    parser.add_argument("--idle", type=int, default=1000,
                        help="idle connections held open (default 1000)")
    parser.add_argument("--open-files", type=int, default=1024,
                        help="the server's open-file limit (default 1024)")
    parser.add_argument("--phases", default="page,move,idle", help="which phases, in order")
    parser.add_argument("--short", action="store_true",
                        help="every phase briefly (CI): 1 s each")
    args = parser.parse_args()
    clients = [int(c) for c in args.clients.split(",")]
    phases = args.phases.split(",")
    if args.short:
        args.seconds = 1.0
    # This side holds the idle connections: as many open files as it may.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = args.idle + 256
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))
        if hard < want:
            args.idle = max(0, hard - 256)
            print("board_load: this side may open %d files only: %d idle connections"
                  % (hard, args.idle))

    tally = Tally()
    server = Server(args.launcher, os.path.abspath(args.engine), args.open_files)
    print("board_load: quorna-board on port %d, open-file limit %d"
          % (server.port, args.open_files), flush=True)
    try:
        if "page" in phases:
            for count in clients:
                report("page", count, *measured(server, lambda: page_clients(
                    server.port, tally, count, args.seconds, args.most)))
        if "move" in phases:
            for count in clients:
                report("move", count, *measured(server, lambda: move_clients(
                    server, tally, count, args.seconds, args.most)), what="moves")
        if "idle" in phases:
            report("fresh", "1", *measured(server, lambda: fresh_pages(
                server.port, tally, args.seconds, args.most)))
            idle = IdleConnections(server.port, args.idle)
            try:
                held = idle.held()
                report("fresh", "1+%d" % args.idle, *measured(server, lambda: fresh_pages(
                    server.port, tally, args.seconds, args.most)))
                report("page", "1+%d" % args.idle, *measured(server, lambda: page_clients(
                    server.port, tally, 1, args.seconds, args.most)))
                print("idle  %d connections opened; the server held %d of them, %d after "
                      "the requests above" % (args.idle, held, idle.held()), flush=True)
            finally:
                idle.close()
    finally:
        code, errors, left = server.stop()

    print("programs started: %d, left after the server stopped: %d"
          % (len(server.programs), len(left)))
    failures = []
    if tally.errors:
        failures.append("%d failed requests, the first: %s" % (len(tally.errors), tally.errors[:3]))
    if left:
        failures.append("programs left: %s" % left)
    if code != 0:
        failures.append("the server's exit status was %d" % code)
    if errors.strip():
        failures.append("the server wrote to its standard error: %s" % errors.strip()[:500])
    for failure in failures:
        print("board_load: %s" % failure, file=sys.stderr)
    if not failures:
        print("board_load: no errors, no program left")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
