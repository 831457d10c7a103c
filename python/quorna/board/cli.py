"""quorna-board: play Gomocup engines and watch them think, in the browser.

    quorna-board [--port 8020] [--engine NAME=COMMAND ...] [--no-quorna] [--analyse COMMAND]

Starts a web server on 127.0.0.1 and prints its address. It serves the page
and relays lines between the page and the programs it starts for it: Quorna
(the built pbrain-quorna) and the engines named on this command line beside
it, and quorna-analyse for Quorna's view and a game's review. The page keeps
the game; the server keeps none.
"""
import argparse
import asyncio
import math
import os
import resource
import shlex
import shutil
import signal
import sys

from . import cpu

DEFAULT_PORT = 8020
MAX_PIPES = 32
# A tab uses four at most (two engines, the view's analyser and the review's):
# three tabs of one browser.
MAX_PIPES_PER_CLIENT = 12
QUORNA = "Quorna"
IDLE_SECONDS = 600.0
REQUEST_SECONDS = 30.0
MOST_CONNECTIONS = 10000
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# The folder that holds the quorna package: python/ in the source tree,
# PREFIX/share/quorna/python installed.
PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def find_program(name):
    """A program of the build tree (source checkout) or beside our launcher (installed)."""
    source_tree = os.path.dirname(PYTHON_DIR)
    if os.path.isfile(os.path.join(source_tree, "CMakeLists.txt")):
        path = os.path.join(source_tree, "build", name)
    else:
        path = os.path.normpath(os.path.join(PYTHON_DIR, "..", "..", "..", "bin", name))
    if os.path.isfile(path) and os.access(path, os.X_OK):
        return path
    return shutil.which(name)


def parse_engine(entry):
    name, sep, command = entry.partition("=")
    name = name.strip()
    if not sep or not name or not command.strip():
        raise argparse.ArgumentTypeError("expected NAME=COMMAND, got %r" % entry)
    if len(name) > 40 or not all(c.isalnum() or c in " -_.+" for c in name):
        raise argparse.ArgumentTypeError("engine name %r: letters, digits, blank, -_.+ only" % name)
    try:
        argv = shlex.split(command)
    except ValueError as error:
        raise argparse.ArgumentTypeError("engine %s: %s" % (name, error))
    return name, argv


def cpu_rate(text):
    """SECONDS,CORES: a budget of processor time at once, then so much a second."""
    at_once, sep, per_second = text.partition(",")
    try:
        rate = (float(at_once), float(per_second))
    except ValueError:
        rate = None
    if not sep or rate is None or not (0.1 <= rate[0] <= 7 * 86400 and 0 <= rate[1] <= 4096):
        raise argparse.ArgumentTypeError("expected SECONDS,CORES (seconds from 0.1, cores from "
                                         "0 to 4096), not %r" % text)
    return rate


def whole(low, high):
    def check(text):
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or not low <= value <= high:
            raise argparse.ArgumentTypeError("must be a whole number from %d to %d, not %r"
                                             % (low, high, text))
        return value
    return check


def seconds(low, high):
    def check(text):
        try:
            value = float(text)
        except ValueError:
            value = math.nan
        if not low <= value <= high:
            raise argparse.ArgumentTypeError("must be a number of seconds from %g to %g, not %r"
                                             % (low, high, text))
        return value
    return check


def open_file_limit():
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    return 1 << 20 if soft == resource.RLIM_INFINITY else soft


def main(argv=None):
    parser = argparse.ArgumentParser(prog="quorna-board", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=whole(0, 65535), default=DEFAULT_PORT,
                        help="port to listen on (default %d; 0 picks a free one)" % DEFAULT_PORT)
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (default 127.0.0.1, this machine only)")
    parser.add_argument("--engine", action="append", type=parse_engine, default=[],
                        metavar="NAME=COMMAND",
                        help="an engine the page may start beside Quorna (repeatable; "
                        "Quorna=COMMAND names Quorna's own command)")
    parser.add_argument("--no-quorna", action="store_true",
                        help="offer only the engines named with --engine, not Quorna")
    parser.add_argument("--analyse", metavar="COMMAND",
                        help="the quorna-analyse command for Quorna's view and the review")
    parser.add_argument("--max-pipes", type=whole(1, 10000), default=MAX_PIPES, metavar="N",
                        help="programs running at once for all pages (default %d)" % MAX_PIPES)
    parser.add_argument("--max-pipes-per-client", type=whole(1, 10000), metavar="N",
                        default=MAX_PIPES_PER_CLIENT,
                        help="programs running at once for one page (a browser's tabs "
                        "together; a client without the page's cookie: its address) "
                        "(default %d)" % MAX_PIPES_PER_CLIENT)
    parser.add_argument("--pipe-cpu", type=cpu_rate, default=cpu.PIPE_CPU,
                        metavar="SECONDS,CORES",
                        help="processor time a pipe's program may spend: SECONDS at once, then "
                        "CORES seconds a second (default %g,%g)" % cpu.PIPE_CPU)
    parser.add_argument("--client-cpu", type=cpu_rate, default=cpu.CLIENT_CPU,
                        metavar="SECONDS,CORES",
                        help="the same for all of one page's programs together "
                        "(default %g,%g)" % cpu.CLIENT_CPU)
    parser.add_argument("--idle", type=seconds(0.1, 7 * 86400), default=IDLE_SECONDS,
                        metavar="SECONDS",
                        help="seconds without a line either way after which a pipe's program "
                        "is ended (default %g)" % IDLE_SECONDS)
    parser.add_argument("--request-time", type=seconds(0.1, 3600), metavar="SECONDS",
                        default=REQUEST_SECONDS,
                        help="seconds a request may take to arrive, and its answer to leave "
                        "(default %g)" % REQUEST_SECONDS)
    parser.add_argument("--max-connections", type=whole(1, 1000000), metavar="N",
                        help="connections at once (default: as many as the open-file limit "
                        "allows, at most %d)" % MOST_CONNECTIONS)
    parser.add_argument("--verbose", action="store_true", help="log every request")
    args = parser.parse_args(argv)

    open_files = open_file_limit()
    try:
        from . import front, pipes
    except ImportError as error:
        parser.error("%s; quorna-board needs aiohttp (Debian: apt install python3-aiohttp)"
                     % error)
    budget = front.connection_budget(open_files, args.max_pipes)
    if budget < args.max_pipes + 8:
        parser.error("--max-pipes %d needs more open files than the limit of %d allows "
                     "(ulimit -n)" % (args.max_pipes, open_files))
    if args.max_connections is None:
        args.max_connections = min(budget, MOST_CONNECTIONS)
    elif args.max_connections > budget:
        parser.error("--max-connections %d needs more open files than the limit of %d allows "
                     "with --max-pipes %d: at most %d" % (args.max_connections, open_files,
                                                          args.max_pipes, budget))

    # Quorna first, then the named ones in their order; one named Quorna
    # gives Quorna its command, in its place among them.
    named = dict(args.engine)
    engines = {}
    if not args.no_quorna and QUORNA not in named:
        quorna = find_program("pbrain-quorna")
        if quorna:
            engines[QUORNA] = [quorna]
        elif not named:
            parser.error("pbrain-quorna not found; build it or name an engine with --engine")
        else:
            print("quorna-board: pbrain-quorna not found; offering the named engines only",
                  file=sys.stderr)
    engines.update(named)
    if not engines:
        parser.error("--no-quorna leaves no engine: name one with --engine NAME=COMMAND")
    if args.analyse:
        analyse = shlex.split(args.analyse)
    else:
        found = find_program("quorna-analyse")
        analyse = [found] if found else None
    if args.host not in ("127.0.0.1", "localhost", "::1"):
        print("quorna-board: WARNING: listening on %s, not only this machine: anyone who can "
              "reach it can start the programs named here" % args.host, file=sys.stderr)
    relay = front.Relay(engines, analyse, host=args.host, port=args.port,
                        max_pipes=args.max_pipes, max_pipes_per_client=args.max_pipes_per_client,
                        idle_seconds=args.idle, max_connections=args.max_connections,
                        request_seconds=args.request_time, pipe_cpu=args.pipe_cpu,
                        client_cpu=args.client_cpu, verbose=args.verbose)
    pipes.install_child_watcher()
    return asyncio.run(serve(relay))


async def serve(relay):
    try:
        await relay.start()
    except OSError as error:
        print("quorna-board: cannot listen on %s:%d: %s" % (relay.host, relay.port, error),
              file=sys.stderr)
        return 1
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    def stopping(*_):
        # A second signal must not cut the clean-up short, nor kill the
        # process as Python's own end sets its handlers back.
        for signum in STOP_SIGNALS:
            signal.signal(signum, signal.SIG_IGN)
        loop.call_soon_threadsafe(stop.set)

    # Ctrl-C, kill, and the terminal closing alike end every program.
    for signum in STOP_SIGNALS:
        signal.signal(signum, stopping)
    print("quorna-board: open %s  (engines: %s; view: %s)"
          % (relay.url, ", ".join(relay.engines),
             "on" if relay.analyse else "off, no quorna-analyse"), flush=True)
    await stop.wait()
    ended = await relay.stop()
    try:
        print("quorna-board: stopped; %s" % ("every program ended" if ended
                                              else "some programs did not end when killed"),
              flush=True)
    except OSError:
        pass    # the terminal it was started from has gone (SIGHUP)
    return 0
