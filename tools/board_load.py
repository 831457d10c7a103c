#!/usr/bin/env python3
"""Load on the board's server, from clients on this machine's loopback.

    python3 tools/board_load.py --engine build/pbrain-quorna [--seconds 5]

Starts board/quorna-board (the launcher of this source tree) on a free
loopback port with Quorna as its engine, then, each phase bounded in time and
in count:

  page    GET / by 1, 8 and 32 clients at once, each on a connection it keeps
  move    a move against Quorna by as many clients: each plays whole games as
          the page does (its move, Quorna's answer, the log since the last
          one), then starts the next game from its own
  games   --games more games, eight clients at a time, following the
          server's resident size (VmRSS) as they go by
  hold    --hold games open at once, then closed

and prints requests per second, p50 and p99 of each phase with the CPU time
per request of the server, of its engines and of the clients themselves,
how many games the server held at once, and its resident size.

It fails (exit status 1) on any error answer or failed request, on an engine
process left after the server stops, and on connection threads left after
the clients went away. No figure is compared with a target: timing belongs
in the figures, never in a pass or fail. --short runs every phase briefly,
for CI.
"""
import argparse
import http.client
import json
import os
import random
import re
import select
import signal
import subprocess
import sys
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAUNCHER = os.path.join(REPO, "board", "quorna-board")
HOST = "127.0.0.1"


# ---------------------------------------------------------------- the server

def proc_status(pid, key):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                name, _, rest = line.partition(":")
                if name == key:
                    return int(rest.split()[0])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


def process_start(pid):
    """The start time of a live process (not a zombie), or None."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None if fields[0] == "Z" else fields[19]


def cpu_seconds(pid):
    """(the process's own CPU seconds, its reaped children's) from /proc."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return ((int(fields[11]) + int(fields[12])) / ticks,
            (int(fields[13]) + int(fields[14])) / ticks)


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
                pass
    return found


class Server:
    """quorna-board as a child process, watched from outside: its resident
    size, its threads, and every engine process it starts."""

    def __init__(self, engine, max_games):
        self.proc = subprocess.Popen(
            [LAUNCHER, "--port", "0", "--host", HOST, "--engine", "Quorna=" + engine,
             "--max-games", str(max_games)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready = select.select([self.proc.stdout], [], [], 30)[0]
        line = self.proc.stdout.readline() if ready else ""
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.proc.kill()
            self.proc.wait()
            raise SystemExit("board_load: the server did not start within 30 s: %r %s"
                             % (line, self.proc.stderr.read()))
        self.port = int(match.group(1))
        self.engines = {}                # pid -> start time, every engine seen
        self.lock = threading.Lock()

    def rss_kb(self):
        return proc_status(self.proc.pid, "VmRSS")

    def threads(self):
        return proc_status(self.proc.pid, "Threads")

    def note_engines(self):
        for pid in children(self.proc.pid):
            start = process_start(pid)
            if start is not None:
                with self.lock:
                    self.engines.setdefault(pid, start)

    def stop(self):
        """SIGTERM, then the engines it started that are still there."""
        self.note_engines()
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
        left = list(self.engines.items())
        while left and time.monotonic() < deadline:
            left = [(pid, start) for pid, start in left if process_start(pid) == start]
            time.sleep(0.05)
        return code, errors, [pid for pid, _ in left]


class Watcher(threading.Thread):
    """Samples the server's engines and resident size while the load runs."""

    def __init__(self, server, tally):
        super().__init__(daemon=True)
        self.server = server
        self.tally = tally
        self.samples = []                # (games so far, VmRSS kB)
        self.done = threading.Event()

    def run(self):
        while not self.done.wait(0.2):
            self.server.note_engines()
            rss = self.server.rss_kb()
            if rss is not None:
                self.samples.append((self.tally.games, rss))


# ---------------------------------------------------------------- the clients

class Tally:
    """What every client saw, shared and locked."""

    def __init__(self):
        self.lock = threading.Lock()
        self.games = 0
        self.live = 0
        self.most_live = 0
        self.errors = []

    def error(self, message):
        with self.lock:
            self.errors.append(message)

    def game_opened(self):
        with self.lock:
            self.games += 1
            self.live += 1
            self.most_live = max(self.most_live, self.live)

    def game_closed(self):
        with self.lock:
            self.live -= 1


class Client:
    """One connection kept open, as a browser keeps it."""

    def __init__(self, port, tally):
        self.port = port
        self.tally = tally
        self.connection = None

    def request(self, method, path, body=None):
        """(status, body) or None after a failed request (counted as an error)."""
        for attempt in (1, 2):
            if self.connection is None:
                self.connection = http.client.HTTPConnection(HOST, self.port, timeout=30)
            try:
                data = None if body is None else json.dumps(body)
                self.connection.request(method, path, data)
                response = self.connection.getresponse()
                payload = response.read()
                if response.status != 200:
                    self.tally.error("%s %s: %d %s" % (method, path, response.status,
                                                        payload[:200]))
                    return None
                return response.status, payload
            except (OSError, http.client.HTTPException) as error:
                self.close()
                # A kept connection may be closed by the server between requests.
                if attempt == 2 or not isinstance(error, http.client.RemoteDisconnected):
                    self.tally.error("%s %s: %s" % (method, path, error))
                    return None
        return None

    def close(self):
        if self.connection is not None:
            self.connection.close()
            self.connection = None


def timed(client, times, method, path, body=None):
    started = time.perf_counter()
    answer = client.request(method, path, body)
    if answer is not None:
        times.append(time.perf_counter() - started)
    return answer


def page_client(port, tally, end, most, times):
    client = Client(port, tally)
    for _ in range(most):
        if time.monotonic() >= end or timed(client, times, "GET", "/") is None:
            break
    client.close()


def move_client(port, tally, end, most, times, seed):
    """Plays games against Quorna as black, random legal moves near the middle,
    until the time or the count is up; each new game replaces its last one."""
    rng = random.Random(seed)
    client = Client(port, tally)
    game = None
    moves_made = 0
    while moves_made < most and time.monotonic() < end:
        if game is None or game["result"] is not None:
            request = {"mode": "play", "engine": "Quorna", "person": 1}
            if game is not None:
                request["from"] = game["id"]
            answer = client.request("POST", "/api/games", request)
            if answer is None:
                break
            if game is None:
                tally.game_opened()
            else:
                with tally.lock:
                    tally.games += 1
            game = json.loads(answer[1])
            since = game["log_count"]
        taken = {tuple(m) for m in game["moves"]}
        free = [(x, y) for x in range(5, 15) for y in range(5, 15) if (x, y) not in taken]
        if not free:
            free = [(x, y) for x in range(20) for y in range(20) if (x, y) not in taken]
        x, y = rng.choice(free)
        answer = timed(client, times, "POST", "/api/games/%s/move?since=%d" % (game["id"], since),
                       {"x": x, "y": y})
        if answer is None:
            break
        moves_made += 1
        update = json.loads(answer[1])
        since = update["log_count"]
        game.update(moves=update["moves"], result=update["result"])
    if game is not None:
        client.request("POST", "/api/games/%s/close" % game["id"], {})
        tally.game_closed()
    client.close()


def run_phase(target, server, tally, clients, seconds, most):
    """Runs `clients` threads of target at once; returns (times, seconds taken,
    CPU seconds of the server, of its engines, of the clients)."""
    port = server.port
    times = []
    server_cpu, engines_cpu = cpu_seconds(server.proc.pid)
    own_cpu = sum(os.times()[:2])
    end = time.monotonic() + seconds
    threads = [threading.Thread(target=target, daemon=True,
                                args=(port, tally, end, most, times) +
                                ((n,) if target is move_client else ()))
               for n in range(clients)]
    started = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(seconds + 60)
        if thread.is_alive():
            tally.error("a client was still busy a minute after its phase ended")
    taken = time.perf_counter() - started
    server_after, engines_after = cpu_seconds(server.proc.pid)
    return (times, taken, server_after - server_cpu, engines_after - engines_cpu,
            sum(os.times()[:2]) - own_cpu)


def percentile(sorted_times, fraction):
    if not sorted_times:
        return float("nan")
    return sorted_times[min(len(sorted_times) - 1, int(fraction * len(sorted_times)))]


def report(name, clients, times, seconds, server_cpu, engines_cpu, clients_cpu):
    count = max(1, len(times))
    times = sorted(times)
    print("%-5s %3d clients: %6d requests, %7.1f requests/s, p50 %6.1f ms, p99 %6.1f ms; "
          "CPU per request: server %.2f ms, engines %.2f ms, clients %.2f ms"
          % (name, clients, len(times), len(times) / seconds if seconds else 0,
             percentile(times, 0.50) * 1000, percentile(times, 0.99) * 1000,
             server_cpu * 1000 / count, engines_cpu * 1000 / count, clients_cpu * 1000 / count),
          flush=True)


def hold_games(port, tally, count, seconds):
    """Opens `count` games at once (no engine runs before a first move), then
    closes them; returns how many were open together."""
    client = Client(port, tally)
    opened = []
    end = time.monotonic() + seconds
    for _ in range(count):
        if time.monotonic() >= end:
            break
        answer = client.request("POST", "/api/games", {"mode": "play", "engine": "Quorna",
                                                       "person": 1})
        if answer is None:
            break
        opened.append(json.loads(answer[1])["id"])
        tally.game_opened()
    for game_id in opened:
        client.request("POST", "/api/games/%s/close" % game_id, {})
        tally.game_closed()
    client.close()
    return len(opened)


# ---------------------------------------------------------------- the run

def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", required=True, help="pbrain-quorna")
    parser.add_argument("--clients", default="1,8,32",
                        help="numbers of clients at once, comma-separated (default 1,8,32)")
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each phase")
    parser.add_argument("--most", type=int, default=100000,
                        help="requests per client per phase at most")
    parser.add_argument("--hold", type=int, default=200, help="games to hold open at once")
    parser.add_argument("--games", type=int, default=500,
                        help="games to play after the timed phases, for the resident size")
    parser.add_argument("--short", action="store_true",
                        help="every phase briefly (CI): 1 s each, 60 more games, 40 held")
    args = parser.parse_args()
    clients = [int(c) for c in args.clients.split(",")]
    if args.short:
        args.seconds, args.hold, args.games = 1.0, 40, 60
    most_clients = max(clients)

    tally = Tally()
    server = Server(os.path.abspath(args.engine), max(args.hold, most_clients) + 8)
    watcher = Watcher(server, tally)
    watcher.start()
    base_threads = server.threads()
    start_rss = server.rss_kb()
    print("board_load: quorna-board on port %d, %d threads, VmRSS %d kB at the start"
          % (server.port, base_threads, start_rss), flush=True)
    try:
        for count in clients:
            report("page", count, *run_phase(page_client, server, tally, count,
                                             args.seconds, args.most))
        for count in clients:
            report("move", count, *run_phase(move_client, server, tally, count,
                                             args.seconds, args.most))
        # Games one after another, eight clients at a time: the resident size
        # as they go by, from the games played so far onwards.
        first_game, first_rss = tally.games, server.rss_kb()
        deadline = time.monotonic() + max(120.0, args.games * 0.5)
        while (tally.games - first_game < args.games and time.monotonic() < deadline
               and not tally.errors):
            run_phase(move_client, server, tally, 8, min(args.seconds, 2.0), args.most)
        churn = [(games - first_game, rss) for games, rss in watcher.samples if games >= first_game]
        marks = [churn[int(i * (len(churn) - 1) / 4)] for i in range(5)] if churn else []
        print("games %d more played after the phases above; VmRSS %d kB before them, %s"
              % (tally.games - first_game, first_rss,
                 ", ".join("%d kB after %d" % (rss, games) for games, rss in marks)))
        churned = tally.games - first_game
        held = hold_games(server.port, tally, args.hold, max(30.0, args.seconds * 6))
        print("hold  %d games open at once (%d asked for); VmRSS %d kB with them open"
              % (held, args.hold, max((rss for _, rss in watcher.samples[-5:]), default=0)))
        # Every client has gone: the server's connection threads go too.
        deadline = time.monotonic() + 5
        while server.threads() > base_threads and time.monotonic() < deadline:
            time.sleep(0.05)
        threads_left = server.threads() - base_threads
        end_rss = server.rss_kb()
    finally:
        watcher.done.set()
        watcher.join()
        code, errors, engines_left = server.stop()

    print("all   %d games played, at most %d open at once; VmRSS %d kB at the start, "
          "%d kB at the end, %d kB at most"
          % (tally.games, tally.most_live, start_rss, end_rss,
             max((rss for _, rss in watcher.samples), default=0)))
    print("engine processes started: %d, left after the server stopped: %d"
          % (len(server.engines), len(engines_left)))
    failures = []
    if tally.errors:
        failures.append("%d failed requests, the first: %s" % (len(tally.errors), tally.errors[:3]))
    if threads_left > 0:
        failures.append("%d connection threads left after the clients went away" % threads_left)
    if engines_left:
        failures.append("engine processes left: %s" % engines_left)
    if code != 0:
        failures.append("the server's exit status was %d" % code)
    if errors.strip():
        failures.append("the server wrote to its standard error: %s" % errors.strip()[:500])
    if churned < args.games:
        failures.append("only %d games of %d were played" % (churned, args.games))
    for failure in failures:
        print("board_load: %s" % failure, file=sys.stderr)
    if not failures:
        print("board_load: no errors, no engine process or thread left")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
