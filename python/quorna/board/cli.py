"""quorna-board: play Gomocup engines and watch them think, in the browser.

    quorna-board [--port 8020] [--engine NAME=COMMAND ...] [--analyse COMMAND]

Starts a web server on 127.0.0.1 and prints its address. The page plays the
engines named on this command line (Quorna, the built pbrain-quorna, when none
is named) through the Gomocup protocol, as a game manager does, and shows
Quorna's view of a position through quorna-analyse.
"""
import argparse
import os
import shlex
import shutil
import signal
import sys
import threading

from .front import BoardServer
from .games import IDLE_SECONDS, MAX_GAMES, MOVE_SECONDS, GameTable

DEFAULT_PORT = 8020
# The folder that holds the quorna package: python/ in the source tree,
# PREFIX/share/quorna/python installed.
PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def find_program(name):
    """A program of the build tree (source checkout) or beside our launcher (installed)."""
    candidates = []
    source_tree = os.path.dirname(PYTHON_DIR)
    if os.path.isfile(os.path.join(source_tree, "CMakeLists.txt")):
        candidates.append(os.path.join(source_tree, "build", name))
    else:
        candidates.append(os.path.normpath(os.path.join(PYTHON_DIR, "..", "..", "..", "bin", name)))
    for path in candidates:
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


def main(argv=None):
    parser = argparse.ArgumentParser(prog="quorna-board", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help="port to listen on (default %d; 0 picks a free one)" % DEFAULT_PORT)
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (default 127.0.0.1, this machine only)")
    parser.add_argument("--engine", action="append", type=parse_engine, default=[],
                        metavar="NAME=COMMAND",
                        help="an engine the page may play "
                        "(repeatable; default Quorna=pbrain-quorna)")
    parser.add_argument("--analyse", metavar="COMMAND",
                        help="the quorna-analyse command for Quorna's view")
    parser.add_argument("--max-games", type=int, default=MAX_GAMES,
                        help="live games at once (default %d)" % MAX_GAMES)
    parser.add_argument("--idle", type=float, default=IDLE_SECONDS,
                        help="seconds after which an idle game's engines end (default %d)"
                        % IDLE_SECONDS)
    parser.add_argument("--move-time", type=float, default=MOVE_SECONDS,
                        help="seconds an engine may take for a move (default %g)" % MOVE_SECONDS)
    parser.add_argument("--verbose", action="store_true", help="log every request")
    args = parser.parse_args(argv)

    engines = dict(args.engine)
    if not engines:
        quorna = find_program("pbrain-quorna")
        if not quorna:
            parser.error("pbrain-quorna not found; build it or name an engine with --engine")
        engines = {"Quorna": [quorna]}
    if args.analyse:
        analyse = shlex.split(args.analyse)
    else:
        found = find_program("quorna-analyse")
        analyse = [found] if found else None
    table = GameTable(engines, analyse, max_games=max(1, args.max_games), idle_seconds=args.idle,
                      move_seconds=args.move_time)
    if args.host not in ("127.0.0.1", "localhost", "::1"):
        print("quorna-board: WARNING: listening on %s, not only this machine: anyone who can "
              "reach it can start the engines named here" % args.host, file=sys.stderr)
    try:
        server = BoardServer((args.host, args.port), table, args.verbose)
    except OSError as error:
        print("quorna-board: cannot listen on %s:%d: %s" % (args.host, args.port, error),
              file=sys.stderr)
        return 1

    def stop(signum, frame):
        raise KeyboardInterrupt

    # Ctrl-C, kill, and the terminal closing alike end every engine.
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    idle_watch = threading.Thread(target=table.watch_idleness, daemon=True)
    idle_watch.start()
    print("quorna-board: open %s  (engines: %s; view: %s)"
          % (server.url, ", ".join(engines), "on" if analyse else "off, no quorna-analyse"),
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        # A second signal must not cut the clean-up short.
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        server.server_close()
        table.stop()
    try:
        print("quorna-board: stopped; every engine ended", flush=True)
        sys.stderr.flush()
    except OSError:
        pass    # the terminal it was started from has gone (SIGHUP)
    # A request thread cut short by the stop may still be reporting on its way
    # out; the interpreter's own shutdown aborts the process when it meets one
    # halfway through a write to stderr. Every engine has ended by now, so
    # there is nothing left for that shutdown to do.
    os._exit(0)
