#!/usr/bin/env python3
"""A Gomocup engine that misbehaves on purpose, for the board's tests.

    fake_engine.py MODE [--pid-file PATH]

Every mode but refuse answers START with OK. Asked for a move (BEGIN, TURN, BOARD...DONE):
  good     plays the first empty cell of the board START sized, x outer and y inner
  corner   answers 19,19, the corner of a 20 by 20 board, whatever START said
  crash    exits with status 3 without a word
  crashsecond  plays as good does in its process's first game, and exits with
               status 3 without a word when first asked in its second
  hang     never answers (and keeps a child process, to show that it ends too)
  garbage  answers "hello there"
  occupied answers with the cell of the last stone it was told
  chatty   plays as good does, with MESSAGE and DEBUG lines before every reply
  flood    writes 3 MB without a line end and exits
  slow     plays as good does, half a second late
  slowfirst  plays as good does, its first move of a game half a second late
             (as an engine that sets up its tables when it is first asked)
  stray    plays as good does, each move after lines that are none: ERROR,
           UNKNOWN and a word of its own, as an engine that reads a manager's
           line as words it does not know
  dribble  plays as good does, writing its lines in pieces: a MESSAGE
           without its line end for a while, then its end, a lone CR (a
           progress line); a DEBUG line and an empty one; the move split
  refuse   answers START with ERROR
  checkinfo  plays as good does and exits with status 4 when the INFO values
             disagree: time_left above timeout_match or above the last one of
             the game, or a folder with blanks or that is not a folder
  echo     writes back every line it reads, as it reads it; "CRLF TEXT" comes
           back as TEXT ended by CR LF
  babble   writes MESSAGE lines for ever from its start, reading nothing
  deaf     reads nothing, ignores SIGTERM and keeps a child
  orphan   starts a child that keeps its pipes open, says OK and exits
  spin     asked for a move, thinks for ever on the processor, with a
           MESSAGE line every fifth of a second that says its CPU time so far
With --pid-file it appends its pid (and its child's, in hang, deaf and
orphan modes) to PATH, each with its start time.
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import processes  # noqa: E402

mode = sys.argv[1]
pid_path = sys.argv[sys.argv.index("--pid-file") + 1] if "--pid-file" in sys.argv else None
pids = [os.getpid()]
if mode in ("hang", "deaf", "orphan"):
    pids.append(subprocess.Popen(["sleep", "1000"]).pid)
if pid_path:
    processes.record(pid_path, pids)
if mode == "babble":
    while True:
        print("MESSAGE still thinking", flush=True)
if mode == "deaf":
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    while True:
        time.sleep(1)
if mode == "orphan":
    print("OK", flush=True)
    sys.exit(0)

taken = set()
last = None
in_board = False
asked = 0       # move requests since START
games = 0       # STARTs heard
size = 20       # the board START sized
info = {}
time_lefts = []


def write(text):
    sys.stdout.write(text)
    sys.stdout.flush()


def check_info():
    folder = info.get("folder", "")
    left = int(info.get("time_left", "0"))
    if (left > int(info.get("timeout_match", "0")) or (time_lefts and left > time_lefts[-1])
            or not folder or any(c.isspace() for c in folder) or not os.path.isdir(folder)):
        sys.exit(4)
    time_lefts.append(left)


def talk():
    if mode == "chatty":
        print("MESSAGE thinking about it\nDEBUG depth 1", flush=True)


def answer():
    global asked
    asked += 1
    talk()
    if mode == "checkinfo":
        check_info()
    if mode == "stray":
        print("ERROR Unknown command: FILES\\GOMOKU\nUNKNOWN command\nthinking", flush=True)
    if mode == "dribble":
        write("MESSAGE thinking")
        time.sleep(0.05)
        write(" hard\rDEBUG depth 1")
        time.sleep(0.05)
        write("\n\n")
    if mode == "slowfirst" and asked == 1:
        time.sleep(0.5)
    if mode == "flood":
        sys.stdout.write("x" * 3000000)
        sys.stdout.flush()
        sys.exit(0)
    if mode == "slow":
        time.sleep(0.5)
    if mode == "crash" or (mode == "crashsecond" and games == 2):
        sys.exit(3)
    if mode == "hang":
        while True:
            time.sleep(1)
    if mode == "spin":
        while True:
            said = time.monotonic()
            while time.monotonic() - said < 0.2:
                pass
            times = os.times()
            print("MESSAGE still thinking, %.2f s of CPU" % (times.user + times.system),
                  flush=True)
    if mode == "garbage":
        print("hello there", flush=True)
    elif mode == "occupied":
        print("%d,%d" % last, flush=True)
    else:
        every = [(x, y) for x in range(size) for y in range(size)]
        if mode == "corner":
            cell = (19, 19)
        elif mode == "renjufoul":
            # Black (to move on an even count of stones) makes threes along
            # y=9 and x=11 meet at 11,9, a double three; White plays far off.
            plan = [(9, 9), (10, 9), (11, 10), (11, 11), (11, 9)] if len(taken) % 2 == 0 else \
                [(0, 0), (0, 2), (0, 4), (0, 6), (0, 8)]
            cell = next(c for c in plan + every if c not in taken)
        else:
            cell = next(c for c in every if c not in taken)
        taken.add(cell)
        if mode == "dribble":
            write("%d," % cell[0])
            time.sleep(0.05)
            write("%d\n" % cell[1])
        else:
            print("%d,%d" % cell, flush=True)


if mode == "echo":
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line.startswith("CRLF "):
            sys.stdout.write(line[5:] + "\r\n")
        else:
            sys.stdout.write(line + "\n")
        sys.stdout.flush()
    sys.exit(0)

for line in sys.stdin:
    words = line.strip().replace(",", " ").split()
    if not words:
        continue
    if in_board:
        if words[0] == "DONE":
            in_board = False
            answer()
        else:
            last = (int(words[0]), int(words[1]))
            taken.add(last)
    elif words[0] == "START":
        games += 1
        size = int(words[1]) if len(words) > 1 and words[1].isdigit() else 20
        taken.clear()
        asked = 0
        info.clear()
        time_lefts.clear()
        talk()
        print("ERROR unsupported board size" if mode == "refuse" else "OK", flush=True)
    elif words[0] == "INFO" and len(words) > 1:
        # The value as an engine reads it: the rest of the line.
        info[words[1].lower()] = line.strip().split(None, 2)[2] if len(words) > 2 else ""
    elif words[0] == "BEGIN":
        answer()
    elif words[0] == "TURN":
        last = (int(words[1]), int(words[2]))
        taken.add(last)
        answer()
    elif words[0] == "BOARD":
        in_board = True
    elif words[0] == "ABOUT":
        print('name="fake-%s"' % mode, flush=True)
    elif words[0] == "END":
        break
