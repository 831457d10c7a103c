#!/usr/bin/env python3
"""quorna-board as a relay, tried from outside on loopback: the real server
process started by its launcher, small fake programs behind its pipes (and
Quorna itself when QUORNA_ENGINE names it), aiohttp's client for the
WebSockets. After every test no program it started is left."""
import asyncio
import http.client
import json
import os
import re
import resource
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import aiohttp

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
import processes  # noqa: E402
from processes import children  # noqa: E402
LAUNCHER = os.path.join(REPO, "board", "quorna-board")
FAKE = os.path.join(HERE, "fake_engine.py")
FAKE_ANALYSE = os.path.join(HERE, "fake_analyse.py")
QUORNA = os.environ.get("QUORNA_ENGINE")
ANALYSE = os.environ.get("QUORNA_ANALYSE")
MODES = ("good", "crash", "hang", "chatty", "flood", "echo", "babble", "deaf", "orphan", "spin")
OPEN_FILES = 1024       # a user's default soft limit


def open_files_limit():
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(OPEN_FILES, hard), hard))


def wait_dead(pids, seconds=5.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and any(processes.alive(p) for p in pids):
        time.sleep(0.05)
    return [p for p in pids if processes.alive(p)]


class Server:
    """The launcher with every fake engine (and Quorna, when given) and the
    fake analyser, each writing its pid to one file."""

    def __init__(self, *options):
        self.folder = tempfile.TemporaryDirectory()
        self.pid_file = os.path.join(self.folder.name, "pids")
        open(self.pid_file, "w").close()
        fake = "%s %s %%s --pid-file %s" % (sys.executable, FAKE, self.pid_file)
        engines = ["%s=%s" % (mode.title(), fake % mode) for mode in MODES]
        engines.append("Missing=/nonexistent/pbrain-none")
        if QUORNA:
            engines.append("Quorna=" + QUORNA)
        command = [LAUNCHER, "--port", "0", "--no-quorna", "--analyse", "%s %s --pid-file %s"
                   % (sys.executable, FAKE_ANALYSE, self.pid_file)]
        for engine in engines:
            command += ["--engine", engine]
        self.proc = subprocess.Popen(command + list(options), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True,
                                     preexec_fn=open_files_limit)
        line = self.proc.stdout.readline()
        match = re.search(r"http://(127\.0\.0\.1|\[[0-9a-f:]+\]):(\d+)/", line)
        if not match:
            self.proc.kill()
            raise AssertionError("no address from the server: %r %s"
                                 % (line, self.proc.stderr.read()))
        self.port = int(match.group(2))

    def pids(self):
        return processes.read(self.pid_file)

    def stop(self, signum=signal.SIGTERM):
        """(exit status, the rest of its output, its standard error)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signum)
        try:
            code = self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        out, err = self.proc.stdout.read(), self.proc.stderr.read()
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.folder.cleanup()
        return code, out, err


def run(coroutine, seconds=60):
    return asyncio.run(asyncio.wait_for(coroutine, seconds))


class Pipe:
    """A page's end of one pipe."""

    def __init__(self, session, socket_):
        self.session = session
        self.socket = socket_

    @classmethod
    async def open(cls, port, path, local=None, page=None):
        """As a page of this server opens it (from `local`, another loopback
        address; with `page`, the cookie the page was given)."""
        connector = aiohttp.TCPConnector(local_addr=(local, 0)) if local else None
        session = aiohttp.ClientSession(connector=connector)
        headers = {"Origin": "http://127.0.0.1:%d" % port}
        if page:
            headers["Cookie"] = page
        try:
            socket_ = await session.ws_connect("http://127.0.0.1:%d%s" % (port, path),
                                               headers=headers, max_msg_size=0)
        except BaseException:
            await session.close()
            raise
        return cls(session, socket_)

    async def send(self, *lines):
        for line in lines:
            await self.socket.send_str(line)

    async def line(self, seconds=10):
        message = await self.socket.receive(seconds)
        assert message.type == aiohttp.WSMsgType.TEXT, (message.type, message.data, message.extra)
        return message.data

    async def ask(self, line, count=1):
        await self.send(line)
        return [await self.line() for _ in range(count)]

    async def end(self, seconds=10):
        """(lines before the close, close code, reason)."""
        lines = []
        while True:
            message = await self.socket.receive(seconds)
            if message.type != aiohttp.WSMsgType.TEXT:
                break
            lines.append(message.data)
        await self.session.close()
        if message.type != aiohttp.WSMsgType.CLOSE:
            return lines, self.socket.close_code, None
        return lines, message.data, message.extra

    async def close(self):
        await self.socket.close()
        await self.session.close()


def request(port, method, path, headers=None, host=None):
    """(status, headers, body) with the Host given (None: the server's own)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
    connection.putheader("Host", host or "127.0.0.1:%d" % port)
    for key, value in (headers or {}).items():
        connection.putheader(key, value)
    connection.endheaders()
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, response, body


UPGRADE = {"Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Version": "13",
           "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ=="}


class RelayCase(unittest.TestCase):
    """One server for the class; every test must leave no program behind."""

    options = ()

    @classmethod
    def setUpClass(cls):
        cls.server = Server(*cls.options)
        cls.port = cls.server.port

    @classmethod
    def tearDownClass(cls):
        code, _, err = cls.server.stop()
        assert code == 0 and err == "", (code, err)

    def setUp(self):
        self.addCleanup(self.assert_nothing_left)

    def assert_nothing_left(self):
        self.assertEqual(wait_dead(self.server.pids()), [])
        deadline = time.monotonic() + 5
        while children(self.server.proc.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(children(self.server.proc.pid), [])

    def new_pids(self, before):
        return [p for p in self.server.pids() if p not in before]


class LinesTest(RelayCase):
    @unittest.skipUnless(QUORNA, "QUORNA_ENGINE not set")
    def test_a_game_with_quorna(self):
        async def talk():
            pipe = await Pipe.open(self.port, "/api/engines/Quorna")
            self.assertEqual(await pipe.ask("START 20"), ["OK"])
            self.assertEqual(await pipe.ask("BEGIN"), ["10,10"])   # its fixed first stone
            reply = (await pipe.ask("TURN 11,11"))[0]
            self.assertRegex(reply, r"^\d+,\d+$")
            self.assertNotIn(reply, ("10,10", "11,11"))
            self.assertTrue((await pipe.ask("ABOUT"))[0].startswith('name="'))
            await pipe.send("END")
            return await pipe.end()
        self.assertEqual(run(talk()), ([], 4000, "exited with status 0"))

    def test_message_lines_pass_as_they_are(self):
        async def talk():
            pipe = await Pipe.open(self.port, "/api/engines/Chatty")
            lines = await pipe.ask("START 20", 3)
            await pipe.close()
            return lines
        self.assertEqual(run(talk()), ["MESSAGE thinking about it", "DEBUG depth 1", "OK"])

    def test_lines_come_back_whole_up_to_the_cap(self):
        cases = [("CRLF one two", "one two"),                # CR LF ended: both go
                 ("  blanks  kept  ", "  blanks  kept  "),
                 ("d\u00e9j\u00e0 \u2713", "d\u00e9j\u00e0 \u2713"),
                 ("", ""),
                 ("x" * 16384, "x" * 16384),                  # the cap itself passes
                 ("CRLF " + "y" * 16384, "y" * 16384)]         # its CR is not counted

        async def talk():
            pipe = await Pipe.open(self.port, "/api/engines/Echo")
            answers = [(await pipe.ask(sent))[0] for sent, _ in cases]
            await pipe.send("z" * 16385)
            return answers, await pipe.end()
        answers, ending = run(talk())
        for (sent, expected), answer in zip(cases, answers):
            with self.subTest(sent[:20]):
                self.assertEqual(answer, expected)
        self.assertEqual(ending, ([], 4001, "a line over 16384 bytes"))

    def test_each_ending_has_its_code_and_reason(self):
        cases = [("/api/engines/Crash", ["START 20", "BEGIN"], ["OK"], 4000,
                  "exited with status 3"),
                 ("/api/engines/Flood", ["START 20", "BEGIN"], ["OK"], 4001,
                  "a line over 16384 bytes"),
                 ("/api/engines/Missing", [], [], 4003,
                  "cannot start: No such file or directory"),
                 ("/api/analyse", ["long 1048576", "long 1048577"], ["x" * 1048576], 4001,
                  "a line over 1048576 bytes"),
                 ("/api/review", ["long 1048577"], [], 4001, "a line over 1048576 bytes"),
                 # Over 1 MiB beyond its pipe, left unread for a second.
                 ("/api/engines/Deaf", ["w" * 60000] * 40, [], 4004,
                  "the program does not read its input")]

        async def talk(path, lines):
            pipe = await Pipe.open(self.port, path)
            await pipe.send(*lines)
            return await pipe.end()
        for path, lines, before, code, why in cases:
            with self.subTest(path):
                self.assertEqual(run(talk(path, lines)), (before, code, why))

    def test_a_game_reviewed(self):
        # The view's analyser and the review's are the one program, started
        # with --explain and with --review: each answers as its own.
        game = "10,10 11,11 10,11"

        async def talk():
            review = await Pipe.open(self.port, "/api/review")
            view = await Pipe.open(self.port, "/api/analyse")
            answers = [json.loads(a[0]) for a in (await review.ask(game), await view.ask(game))]
            await review.close()
            await view.close()
            return answers
        reviewed, viewed = run(talk())
        self.assertEqual(reviewed, {"plies": [{"move": [10, 10]}, {"move": [11, 11]},
                                              {"move": [10, 11]}]})
        self.assertIn("explain", viewed)

    def test_a_killed_program(self):
        async def talk():
            known = self.server.pids()
            pipe = await Pipe.open(self.port, "/api/engines/Good")
            self.assertEqual(await pipe.ask("START 20"), ["OK"])
            processes.kill(self.new_pids(known)[0], signal.SIGTERM)
            return await pipe.end()
        self.assertEqual(run(talk()), ([], 4000, "killed by signal 15"))

    def test_the_pages_faults(self):
        cases = [("a line over the cap", "x" * 65537, 1009, "a line over 65536 bytes"),
                 ("two lines in one", "START 20\nBEGIN", 1009,
                  "a line feed or carriage return within a line"),
                 ("a carriage return", "ABOUT\r", 1009,
                  "a line feed or carriage return within a line"),
                 ("binary", b"ABOUT", 1003, "binary messages are not lines")]

        async def talk(message):
            known = self.server.pids()
            pipe = await Pipe.open(self.port, "/api/engines/Hang")
            # A hanging engine ignores the end of its input: it is killed.
            await pipe.send("START 20", "BEGIN")
            self.assertEqual(await pipe.line(), "OK")
            if isinstance(message, bytes):
                await pipe.socket.send_bytes(message)
            else:
                await pipe.send(message)
            ending = await pipe.end()
            return ending, self.new_pids(known)
        for name, message, code, why in cases:
            with self.subTest(name):
                ending, pids = run(talk(message))
                self.assertEqual(ending, ([], code, why))
                self.assertEqual(len(pids), 2, "the fake and its child")
                self.assertEqual(wait_dead(pids), [])

    def test_a_line_of_the_pages_cap_is_passed_on(self):
        async def talk():
            pipe = await Pipe.open(self.port, "/api/engines/Good")
            # The fake skips the unknown word; its next answer shows it read past it.
            await pipe.send("w" * 65536)
            answer = await pipe.ask("ABOUT")
            await pipe.close()
            return answer
        self.assertEqual(run(talk()), ['name="fake-good"'])

    def test_the_page_going_ends_its_program(self):
        # A hanging engine ignores the end of its input: it is killed, with its child.
        async def polite():
            pipe = await Pipe.open(self.port, "/api/engines/Hang")
            await pipe.send("START 20", "BEGIN")
            self.assertEqual(await pipe.line(), "OK")
            await pipe.close()

        def abrupt():
            # A reset rather than a close, as a crashed tab leaves it; the
            # frames by hand, masked with a mask of zeros.
            with socket.create_connection(("127.0.0.1", self.port), timeout=10) as sock:
                sock.sendall(b"GET /api/engines/Hang HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n"
                             % (self.port, b"".join(b"%s: %s\r\n" % (k.encode(), v.encode())
                                                   for k, v in UPGRADE.items())))
                for line in (b"START 20", b"BEGIN"):
                    sock.sendall(b"\x81" + bytes([0x80 | len(line)]) + b"\0\0\0\0" + line)
                answer = b""
                while b"OK" not in answer:
                    answer += sock.recv(4096)
                self.assertTrue(answer.startswith(b"HTTP/1.1 101 "), answer)
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        for name, leave in [("closed", lambda: run(polite())), ("reset", abrupt)]:
            with self.subTest(name):
                known = self.server.pids()
                leave()
                pids = self.new_pids(known)
                self.assertEqual(len(pids), 2, "the fake and its child")
                self.assertEqual(wait_dead(pids), [])

    def test_a_flood_ends_its_own_pipe_only(self):
        async def talk():
            calm = await Pipe.open(self.port, "/api/engines/Good")
            self.assertEqual(await calm.ask("START 20"), ["OK"])
            flood = await Pipe.open(self.port, "/api/engines/Flood")
            await flood.send("START 20", "BEGIN")
            ending = await flood.end()
            answer = await calm.ask("BEGIN")
            self.assertEqual(request(self.port, "GET", "/")[0], 200)
            await calm.close()
            return ending, answer
        self.assertEqual(run(talk()), ((["OK"], 4001, "a line over 16384 bytes"), ["0,0"]))


class UnansweredTest(RelayCase):
    def test_what_a_program_may_be_sent_with_no_line_back(self):
        entry = lambda i: "%d,%d,1" % (i % 22, i // 22)       # noqa: E731
        board = lambda count: ["BOARD"] + [entry(i) for i in range(count)]  # noqa: E731
        # What the program wrote as the fault came may be lost with it: the
        # close is what counts.
        cases = [
            # The fake reads an unknown word and says nothing.
            ("lines", "Good", ["INFO x"] * 1001, "1000 lines sent with no line back"),
            ("bytes", "Good", ["w" * 60000] * 35, "over 2097152 bytes sent with no line back"),
            # Echo answers every line, BOARD and its entries too: the block is
            # bounded whatever the program says meanwhile.
            ("a BOARD block of 485 entries", "Echo", board(485),
             "a BOARD block of more than 484 entries"),
            ("entries on the BOARD line", "Echo",
             ["BOARD " + " ".join(entry(i) for i in range(300))] + [entry(0)] * 185,
             "a BOARD block of more than 484 entries"),
            ("a BOARD block's bytes", "Echo", ["BOARD"] + ["1,1,1" + " " * 200] * 81,
             "a BOARD block over 16384 bytes"),
        ]
        if QUORNA:
            # Quorna keeps a block's entries until DONE: the block, and what
            # it keeps, end at the bound.
            cases += [("Quorna's BOARD block", "Quorna", board(485),
                       "a BOARD block of more than 484 entries"),
                      ("Quorna's BOARD entry of 60000 bytes", "Quorna", ["BOARD", "1," * 30000],
                       "a BOARD block over 16384 bytes")]

        async def talk(engine, lines):
            pipe = await Pipe.open(self.port, "/api/engines/" + engine)
            await pipe.ask("START 20")          # OK, or the echo: the program is up
            await pipe.send(*lines)
            return (await pipe.end())[1:]
        for name, engine, lines, why in cases:
            with self.subTest(name):
                self.assertEqual(run(talk(engine, lines)), (4005, why))

    def test_whole_blocks_and_answered_lines_pass(self):
        # A block of a whole 22 by 22 board, twice, and answered lines past
        # every count of unanswered ones.
        block = ["BOARD"] + ["%d,%d,1" % (i % 22, i // 22) for i in range(484)] + ["DONE"]

        async def talk():
            pipe = await Pipe.open(self.port, "/api/engines/Echo")
            echoed = []
            for _ in range(2):
                await pipe.send(*block)
                echoed += [await pipe.line() for _ in block]
            for i in range(1100):
                echoed += await pipe.ask("TEST %d" % i)
            await pipe.close()
            return echoed
        self.assertEqual(run(talk()), block * 2 + ["TEST %d" % i for i in range(1100)])

    @unittest.skipUnless(QUORNA, "QUORNA_ENGINE not set")
    def test_quorna_plays_a_whole_board_block(self):
        async def talk():
            pipe = await Pipe.open(self.port, "/api/engines/Quorna")
            await pipe.send("START 20", "BOARD", "10,10,1", "10,11,2", "11,10,1", "DONE")
            answers = [await pipe.line(), await pipe.line()]
            await pipe.close()
            return answers
        ok, move = run(talk())
        self.assertEqual(ok, "OK")
        self.assertRegex(move, r"^\d+,\d+$")


@unittest.skipUnless(ANALYSE, "QUORNA_ANALYSE not set")
class QuornaAnalyseTest(RelayCase):
    options = ("--analyse", ANALYSE or "")

    def test_a_game_reviewed_by_quorna_analyse(self):
        # Cross's open four on 5..8,10 is left unblocked, and Cross's 1,1
        # misses the five.
        moves = [(5, 10), (0, 0), (6, 10), (0, 19), (7, 10), (19, 0), (8, 10), (19, 19), (1, 1)]

        async def talk():
            pipe = await Pipe.open(self.port, "/api/review")
            answer = await pipe.ask(" ".join("%d,%d" % move for move in moves))
            await pipe.close()
            return json.loads(answer[0])
        plies = run(talk())["plies"]
        self.assertEqual([tuple(p["move"]) for p in plies], moves)
        self.assertEqual([p["missed_five"] for p in plies], [False] * 8 + [True])


@unittest.skipUnless(ANALYSE, "QUORNA_ANALYSE not set")
class QuornaAnalyseBudgetTest(RelayCase):
    options = ("--analyse", ANALYSE or "", "--pipe-cpu", "1,0.1")

    def test_a_queue_of_reviews_ends_with_its_budget(self):
        # The benchmark game of fours everywhere: seconds of review each.
        with open(os.path.join(REPO, "bench", "review_game.txt")) as f:
            game = f.readline().strip()

        async def talk():
            pipe = await Pipe.open(self.port, "/api/review")
            await pipe.send(*[game] * 5)
            return await pipe.end(30)
        self.assertEqual(run(talk()), ([], 4006, "the program spent more than 1 s of CPU at "
                                                 "once or 0.1 s a second"))


class ChecksTest(RelayCase):
    def test_host_origin_and_upgrade_checks(self):
        port = self.port
        own = "http://127.0.0.1:%d" % port
        cases = [
            ("an engine", "/api/engines/Good", "127.0.0.1:%d" % port, own, 101),
            ("no Origin: not a browser", "/api/engines/Good", None, None, 101),
            ("the view", "/api/analyse", "LOCALHOST:%d" % port, "http://localhost:%d" % port,
             101),
            ("a foreign page", "/api/engines/Good", None, "http://evil.example", 403),
            ("a sandboxed page", "/api/engines/Good", None, "null", 403),
            ("another port", "/api/analyse", None, "http://127.0.0.1:%d" % (port + 1), 403),
            ("the review", "/api/review", None, own, 101),
            ("the review from a foreign page", "/api/review", None, "http://evil.example", 403),
            ("another name of this host", "/api/engines/Good", None,
             "http://localhost:%d" % port, 403),
            ("https", "/api/engines/Good", None, "https://127.0.0.1:%d" % port, 403),
            ("a foreign Host", "/api/engines/Good", "evil.example:%d" % port, None, 421),
            ("a Host ending in ours", "/api/engines/Good",
             "localhost.evil.example:%d" % port, None, 421),
            ("a Host without the port", "/api/engines/Good", "127.0.0.1", None, 421),
            ("no such engine", "/api/engines/Nobody", None, own, 404),
            ("no such path", "/api/engines/Good/x", None, own, 404),
            ("an engine by its command", "/api/engines/%2Fbin%2Fsh", None, own, 404),
        ]
        known = self.server.pids()
        started = 0
        for name, path, host, origin, status in cases:
            with self.subTest(name):
                headers = dict(UPGRADE, **({"Origin": origin} if origin else {}))
                got, _, body = request(port, "GET", path, headers, host)
                self.assertEqual(got, status)
                if status != 101:
                    self.assertIn("error", json.loads(body))
                started += status == 101
        # Only the upgrades let through started a program (ended as they closed);
        # a program writes its pid as it starts, which takes it a moment.
        deadline = time.monotonic() + 5
        while len(self.new_pids(known)) < started and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.3)
        self.assertEqual(len(self.new_pids(known)), started)

    def test_headers_of_every_answer(self):
        port = self.port
        cases = [("a page file", "GET", "/", {}, 200),
                 ("the engines", "GET", "/api/engines", {}, 200),
                 ("no such page", "GET", "/nothing", {}, 404),
                 ("a foreign Host", "GET", "/", {}, 421),
                 ("a POST", "POST", "/", {}, 405),
                 ("an upgrade", "GET", "/api/engines/Good", UPGRADE, 101)]
        for name, method, path, headers, status in cases:
            with self.subTest(name):
                got, response, _ = request(port, method, path, headers,
                                           "evil.example" if status == 421 else None)
                self.assertEqual(got, status)
                self.assertEqual(response.getheader("Server"), "quorna-board")
                if status != 101:
                    self.assertEqual(response.getheader("X-Content-Type-Options"), "nosniff")
                    self.assertEqual(response.getheader("Referrer-Policy"), "no-referrer")
                    self.assertEqual(response.getheader("Cross-Origin-Resource-Policy"),
                                     "same-origin")
        _, response, _ = request(port, "GET", "/")
        policy = response.getheader("Content-Security-Policy")
        for directive in ("base-uri 'none'", "form-action 'none'", "frame-ancestors 'none'"):
            self.assertIn(directive, policy)
        self.assertEqual(response.getheader("Cross-Origin-Opener-Policy"), "same-origin")
        self.assertEqual(response.getheader("Cache-Control"), "no-cache")
        # A malformed request, answered by aiohttp itself.
        with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
            sock.sendall(b"GARBAGE\r\n\r\n")
            answer = read_all(sock, 10)[0].lower()
        self.assertIn(b"x-content-type-options: nosniff", answer)
        self.assertNotRegex(answer, rb"python|aiohttp")

    def test_malformed_requests(self):
        # Refused with 400, and nothing in the server's log (checked as it stops).
        cases = [b"GET /api/engines HTTP/1.0\r\n\r\n",          # no Host
                 b"GARBAGE\r\n\r\n",
                 b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: \xb2\r\n\r\n",
                 b"GET /" + b"a" * 9000 + b" HTTP/1.1\r\n\r\n",
                 b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nTransfer-Encoding: chunked\r\n\r\n"
                 b"zz\r\n"]
        for raw in cases:
            with self.subTest(raw[:40]), \
                    socket.create_connection(("127.0.0.1", self.port), timeout=10) as sock:
                sock.sendall(raw.replace(b"%d", b"%d" % self.port))
                answer, _ = read_all(sock, 10)
                self.assertRegex(answer, rb"^HTTP/1\.[01] 400 ")

    def test_the_pages_files_and_routes(self):
        port = self.port
        status, response, page = request(port, "GET", "/")
        self.assertEqual((status, response.getheader("Content-Type")),
                         (200, "text/html; charset=utf-8"))
        self.assertIn("connect-src 'self' ws://127.0.0.1:%d;" % port,
                      response.getheader("Content-Security-Policy"))
        # Nothing on the page comes from another host.
        self.assertIsNone(re.search(rb"(src|href)=\"(https?:)?//", page))
        status, response, body = request(port, "GET", "/api/engines")
        names = [m.title() for m in MODES] + ["Missing"] + (["Quorna"] if QUORNA else [])
        self.assertEqual(json.loads(body), {"server": True, "engines": names, "analyse": True})
        for name in os.listdir(os.path.join(REPO, "board", "web")):
            kind = {".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
                    ".html": "text/html; charset=utf-8",
                    ".svg": "image/svg+xml"}.get(os.path.splitext(name)[1])
            with self.subTest(name):
                status, response, _ = request(port, "GET", "/" + name)
                self.assertEqual((status, response.getheader("Content-Type")),
                                 (200, kind) if kind else (404, "application/json"))
        status, response, body = request(port, "HEAD", "/board.js")
        self.assertEqual((status, body), (200, b""))
        cases = [("GET", "/../python/quorna/board/front.py", 404),
                 ("GET", "/%62oard.js", 404),
                 ("GET", "/api/games", 404),
                 ("POST", "/api/games", 405),
                 ("POST", "/api/analyse", 405),
                 ("GET", "/api/review", 426),
                 ("GET", "/api/engines/Good", 426)]
        for method, path, status in cases:
            with self.subTest(path=path, method=method):
                got, _, body = request(port, method, path)
                self.assertEqual(got, status)
                self.assertIn("error", json.loads(body))


async def leave(server, program, lines, count, polite, local=None):
    """A page of `program` sends `lines` and goes once the program and its
    children (count in all) have started: (their pids, when it went)."""
    known = set(server.pids())
    pipe = await Pipe.open(server.port, "/api/engines/" + program, local)
    await pipe.send(*lines)
    deadline = time.monotonic() + 10
    while len(set(server.pids()) - known) < count and time.monotonic() < deadline:
        await asyncio.sleep(0.05)
    await asyncio.sleep(0.2)
    pids = set(server.pids()) - known
    if polite:
        await pipe.close()
    else:
        pipe.socket._response.connection.transport.abort()
        await pipe.session.close()
    return pids, time.monotonic()


def rss(pid):
    """A process's resident memory in bytes."""
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmRSS:"))


TEXT, BINARY, PING = 1, 2, 9


def masked(opcode, payload=b"", fin=True):
    """A client's frame, masked with zeros."""
    n = len(payload)
    length = (bytes([0x80 | n]) if n < 126 else
              bytes([0x80 | 126]) + struct.pack("!H", n) if n < 65536 else
              bytes([0x80 | 127]) + struct.pack("!Q", n))
    return bytes([(0x80 if fin else 0) | opcode]) + length + b"\0\0\0\0" + payload


def upgraded(port, path, receive_buffer=None):
    """A raw socket upgraded to a WebSocket on path, and what came after the 101."""
    sock = socket.socket()
    sock.settimeout(10)
    if receive_buffer:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    sock.connect(("127.0.0.1", port))
    sock.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n"
                 % (path.encode(), port, b"".join(b"%s: %s\r\n" % (k.encode(), v.encode())
                                                  for k, v in UPGRADE.items())))
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = sock.recv(4096)
        if not chunk:
            break
        head += chunk
    assert head.startswith(b"HTTP/1.1 101 "), head
    return sock, head.partition(b"\r\n\r\n")[2]


def close_code(data):
    """The code of the close frame among a server's frames, if one came."""
    at = 0
    while at + 2 <= len(data):
        opcode, length = data[at] & 0x0F, data[at + 1] & 0x7F
        at += 2
        if length == 126:
            length, at = struct.unpack("!H", data[at:at + 2])[0], at + 2
        elif length == 127:
            length, at = struct.unpack("!Q", data[at:at + 8])[0], at + 8
        if opcode == 8:
            return struct.unpack("!H", data[at:at + 2])[0] if at + 2 <= len(data) else None
        at += length
    return None


def flood(port, path, data, seconds, read_after):
    """Sends data for `seconds` at most without reading, then (if read_after)
    reads what the server says until it closes; what came back."""
    if path:
        sock, got = upgraded(port, path)
    else:
        sock, got = socket.create_connection(("127.0.0.1", port), timeout=10), b""
    view = memoryview(data)
    sock.settimeout(0.2)
    deadline = time.monotonic() + seconds
    try:
        while view and time.monotonic() < deadline:
            try:
                view = view[sock.send(view[:1 << 20]):]
                if read_after:
                    got += sock.recv(1 << 20, socket.MSG_DONTWAIT)
            except (socket.timeout, BlockingIOError):
                pass
        if read_after:
            got += read_all(sock, 5)[0]
    except OSError:
        pass        # closed by the server: what came is what counts
    finally:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    return got


class HostileTest(RelayCase):
    """What a page's program does, and what a client sends, bounds what the
    server holds: programs go with their pages, memory stays within bounds
    and other pages keep their answers."""

    options = ("--max-pipes-per-client", "2")

    def probe(self, stop, latencies):
        """Moves on a calm pipe, from an address of its own, until stop is set."""
        async def play():
            pipe = await Pipe.open(self.port, "/api/engines/Good", local="127.0.0.2")
            self.assertEqual(await pipe.ask("START 20"), ["OK"])    # once started
            while not stop.is_set():
                started = time.monotonic()
                self.assertEqual(await pipe.ask("START 20", 1) + await pipe.ask("BEGIN"),
                                 ["OK", "0,0"])
                latencies.append(time.monotonic() - started)
                await asyncio.sleep(0.05)
            await pipe.close()
        return threading.Thread(target=lambda: run(play(), 120))

    def test_the_page_going_ends_its_program_whatever_it_does(self):
        # With two places per client, a place that leaked would show at once.
        cases = [("writes for ever", "Babble", [], 1),
                 ("never reads, past its pipe", "Deaf", ["w" * 65000] * 4, 2),
                 ("thinks for ever with a child", "Hang", ["START 20", "BEGIN"], 2)]

        async def again():
            pipe = await Pipe.open(self.port, "/api/engines/Good")
            answer = await pipe.ask("START 20")
            await pipe.close()
            return answer
        for name, program, lines, count in cases:
            for polite in (True, False):
                with self.subTest(name, polite=polite):
                    pids, left = run(leave(self.server, program, lines, count, polite))
                    self.assertEqual(len(pids), count)
                    self.assertEqual(wait_dead(pids, 3 - (time.monotonic() - left)), [])
                    self.assertEqual([run(again()) for _ in range(3)], [["OK"]] * 3)

    def test_an_exit_ends_the_pipe_though_a_child_holds_it(self):
        async def talk():
            known = self.server.pids()
            pipe = await Pipe.open(self.port, "/api/engines/Orphan")
            said = await pipe.line()    # its last words, as it exits
            started = time.monotonic()
            ending = await pipe.end()
            return said, ending, time.monotonic() - started, self.new_pids(known)
        said, ending, waited, pids = run(talk())
        self.assertEqual((said, ending), ("OK", ([], 4000, "exited with status 0")))
        self.assertLess(waited, 3)
        self.assertEqual(len(pids), 2, "the fake and its child")
        self.assertEqual(wait_dead(pids, 1), [])

    def test_a_line_in_fragments_is_held_to_the_cap(self):
        cases = [("two fragments over the cap", [(TEXT, b"a" * 40000, False),
                                                 (0, b"b" * 40000, True)], 1009),
                 ("many small fragments", [(TEXT, b"c" * 1000, False)]
                  + [(0, b"d" * 1000, False)] * 70 + [(0, b"", True)], 1009),
                 ("fragments within it", [(TEXT, b"ABOUT", False), (0, b"", True)], None)]
        for name, frames, code in cases:
            with self.subTest(name):
                sock, got = upgraded(self.port, "/api/engines/Echo")
                with sock:
                    sock.sendall(b"".join(masked(*f) for f in frames))
                    if code is None:
                        while b"ABOUT" not in got:
                            got += sock.recv(4096)
                        sock.sendall(masked(8, struct.pack("!H", 1000)))
                    got += read_all(sock, 5)[0]
                self.assertEqual(close_code(got), code or 1000)
                self.assertEqual(b"ABOUT" in got, code is None)

    def test_resets_leave_nothing_in_the_log(self):
        # Checked as the server stops: its standard error stays empty.
        cases = [("pings, then a reset", "/api/engines/Good", masked(PING, b"x") * 20),
                 ("lines to a program that never reads, then a reset", "/api/engines/Deaf",
                  masked(TEXT, b"w" * 60000) * 30)]
        for name, path, data in cases:
            with self.subTest(name):
                sock, _ = upgraded(self.port, path)
                try:
                    sock.sendall(data)
                    time.sleep(0.5)
                finally:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    sock.close()

    def test_pongs_left_unread(self):
        # A program that writes for ever fills the connection, however large
        # its buffers, with no line of the client's waiting on the program's
        # side. Pings within their rate, then everything read at once (a
        # client closed for its conduct has a second to read): until the
        # connection was full when they came, their pongs went out and the
        # reading emptied it, so the next round waits longer for it to fill.
        sock, got = upgraded(self.port, "/api/engines/Babble", receive_buffer=4096)
        with sock:
            for wait in (2, 4, 8, 16):
                time.sleep(wait)
                sock.sendall(masked(PING, b"p") * 20)
                got, closed = read_for(sock, 3)
                if closed:
                    break
        self.assertEqual(close_code(got), 1008)
        self.assertIn(b"pongs left unread", got)

    def test_floods_are_bounded_and_others_answered(self):
        port = self.port
        get = b"GET /api/engines HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port
        cases = [("empty frames to a program that does not read", "/api/engines/Deaf",
                  masked(TEXT) * 2000000, True),
                 ("1-byte lines", "/api/engines/Deaf", masked(TEXT, b"x") * 1700000, True),
                 ("pings, pongs unread", "/api/engines/Good", masked(PING) * 2000000, False),
                 ("pings, read", "/api/engines/Good", masked(PING, b"p" * 125) * 100000, True),
                 ("pipelined requests, answers unread", None, get * 300000, False)]
        pid = self.server.proc.pid
        for name, path, data, read_after in cases:
            with self.subTest(name):
                stop, latencies = threading.Event(), []
                prober = self.probe(stop, latencies)
                prober.start()
                time.sleep(0.5)
                before = rss(pid)
                most = [before]
                done = []
                flooder = threading.Thread(
                    target=lambda: done.append(flood(port, path, data, 4, read_after)))
                flooder.start()
                while flooder.is_alive():
                    most.append(rss(pid))
                    time.sleep(0.05)
                flooder.join()
                during = len(latencies)
                time.sleep(1)
                stop.set()
                prober.join()
                # Given back once the flood's connection is gone.
                deadline = time.monotonic() + 5
                while rss(pid) > before + (8 << 20) and time.monotonic() < deadline:
                    time.sleep(0.1)
                after = rss(pid)
                print("\n%s: RSS %.1f MB, at most +%.1f MB, after +%.1f MB; moves %d during "
                      "(slowest %.0f ms), %d after" % (
                          name, before / 2**20, (max(most) - before) / 2**20,
                          (after - before) / 2**20, during, 1000 * max(latencies[:during] or [0]),
                          len(latencies) - during), file=sys.stderr)
                self.assertLess(max(most) - before, 64 << 20)
                self.assertLess(after - before, 8 << 20)
                self.assertGreater(len(latencies) - during, 0)
                self.assertLess(max(latencies), 1.0)
                if path and read_after:
                    self.assertEqual(close_code(done[0]), 1008)


class PageFilesTest(unittest.TestCase):
    def test_every_kind_of_page_file_by_exact_name_only(self):
        from quorna.board import front
        cases = {"index.html": "text/html; charset=utf-8", "a.css": "text/css; charset=utf-8",
                 "m.js": "text/javascript; charset=utf-8", "icon.svg": "image/svg+xml",
                 "favicon.ico": "image/vnd.microsoft.icon", "package.json": None,
                 ".hidden.js": None, "notes.txt": None}

        async def fetch(folder):
            relay = front.Relay({}, None, web_dir=folder)
            await relay.start()
            try:
                async with aiohttp.ClientSession() as session:
                    got = {}
                    for name in list(cases) + ["sub/x.js"]:
                        async with session.get("http://127.0.0.1:%d/%s"
                                               % (relay.port, name)) as response:
                            got[name] = (response.status, response.headers["Content-Type"],
                                         await response.read())
                    return got
            finally:
                await relay.stop()
        with tempfile.TemporaryDirectory() as folder:
            for name in cases:
                with open(os.path.join(folder, name), "w") as f:
                    f.write(name)
            os.mkdir(os.path.join(folder, "sub"))
            with open(os.path.join(folder, "sub", "x.js"), "w") as f:
                f.write("x")
            got = run(fetch(folder))
        for name, kind in cases.items():
            with self.subTest(name):
                if kind:
                    self.assertEqual(got[name], (200, kind, name.encode()))
                else:
                    self.assertEqual(got[name][0], 404)
        self.assertEqual(got["sub/x.js"][0], 404)

    def test_precompressed_forms_and_their_tags(self):
        from quorna.board import front
        files = {"m.js": b"plain", "m.js.br": b"BR", "m.js.gz": b"GZ", "a.css": b"css",
                 "a.css.gz": b"GZCSS", "gone.js": b"soon gone"}
        cases = [("m.js", "br, gzip", b"BR", "br"), ("m.js", "gzip", b"GZ", "gzip"),
                 ("m.js", "gzip;q=1, br;q=0", b"GZ", "gzip"), ("m.js", None, b"plain", None),
                 ("m.js", "identity", b"plain", None), ("m.js", "*", b"BR", "br"),
                 ("m.js", "deflate", b"plain", None), ("a.css", "br", b"css", None),
                 ("a.css", "br, gzip", b"GZCSS", "gzip")]

        async def fetch(session, port, name, accept, tag=None):
            headers = {"If-None-Match": tag} if tag else {}
            if accept is not None:
                headers["Accept-Encoding"] = accept
            async with session.get("http://127.0.0.1:%d/%s" % (port, name), headers=headers,
                                   skip_auto_headers=["Accept-Encoding"]) as response:
                return response.status, response.headers, await response.read()

        async def check(folder):
            relay = front.Relay({}, None, web_dir=folder)
            await relay.start()
            try:
                async with aiohttp.ClientSession(auto_decompress=False) as session:
                    tags = set()
                    for name, accept, body, encoding in cases:
                        with self.subTest(name=name, accept=accept):
                            status, headers, got = await fetch(session, relay.port, name, accept)
                            self.assertEqual((status, got, headers.get("Content-Encoding")),
                                             (200, body, encoding))
                            self.assertEqual(headers["Vary"], "Accept-Encoding")
                            self.assertEqual(headers["Cache-Control"], "no-cache")
                            tag = headers["ETag"]
                            tags.add((body, tag))
                            for sent, status in [(tag, 304), ("W/" + tag, 304),
                                                 ('"other", ' + tag, 304), ('"other"', 200)]:
                                got = await fetch(session, relay.port, name, accept, sent)
                                self.assertEqual((got[0], got[1].get("ETag")), (status, tag))
                    # One tag for each form, another for every other form.
                    self.assertEqual(len({tag for _, tag in tags}), len({b for b, _ in tags}))
                    for name in ("m.js.br", "a.css.gz"):
                        self.assertEqual((await fetch(session, relay.port, name, None))[0], 404)
                    os.remove(os.path.join(folder, "gone.js"))
                    self.assertEqual((await fetch(session, relay.port, "gone.js", None))[0], 404)
            finally:
                await relay.stop()
        with tempfile.TemporaryDirectory() as folder:
            for name, body in files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(body)
            run(check(folder))


class LimitsTest(RelayCase):
    options = ("--max-pipes", "2", "--max-pipes-per-client", "1", "--idle", "3")

    def test_pipes_at_once_per_client_and_idle(self):
        async def talk():
            first = await Pipe.open(self.port, "/api/engines/Good")
            self.assertEqual(await first.ask("START 20"), ["OK"])
            again = await Pipe.open(self.port, "/api/engines/Good")
            refused_client = await again.end()
            other = await Pipe.open(self.port, "/api/analyse", local="127.0.0.2")
            self.assertEqual(json.loads((await other.ask("10,10"))[0])["to_move"], 2)
            third = await Pipe.open(self.port, "/api/engines/Good", local="127.0.0.3")
            refused_all = await third.end()
            # Nothing either way from here on: both pipes idle out.
            started = time.monotonic()
            endings = [await first.end(), await other.end()]
            return refused_client, refused_all, endings, time.monotonic() - started
        refused_client, refused_all, endings, waited = run(talk())
        self.assertEqual(refused_client, ([], 1013, "too many pipes from this page (limit 1)"))
        self.assertEqual(refused_all, ([], 1013, "too many pipes at once (limit 2)"))
        self.assertEqual(endings, [([], 4002, "idle for 3 s")] * 2)
        self.assertLess(waited, 8)
        # The places came back.
        async def again():
            pipe = await Pipe.open(self.port, "/api/engines/Good")
            answer = await pipe.ask("START 20")
            await pipe.close()
            return answer
        self.assertEqual(run(again()), ["OK"])

    def test_lines_nobody_asked_for_keep_no_pipe(self):
        # Its first line answers BEGIN; the rest are its own, and the page is silent.
        async def talk():
            pipe = await Pipe.open(self.port, "/api/engines/Spin")
            await pipe.send("START 20", "BEGIN")
            started = time.monotonic()
            lines, code, why = await pipe.end()
            return len(lines), code, why, time.monotonic() - started
        count, code, why, waited = run(talk())
        self.assertEqual((code, why), (4002, "idle for 3 s"))
        self.assertGreater(count, 5)
        self.assertLess(waited, 6)


def spent(lines):
    """The CPU time the spinning fake said last."""
    said = [float(re.search(r"([\d.]+) s of CPU", line).group(1))
            for line in lines if "s of CPU" in line]
    return said[-1] if said else 0.0


def page_cookie(port):
    """The cookie a page is given with its HTML."""
    _, response, _ = request(port, "GET", "/")
    cookie = response.getheader("Set-Cookie")
    assert re.fullmatch(r"quorna-page=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Strict",
                        cookie or ""), cookie
    return cookie.split(";")[0]


class CpuCase(RelayCase):
    PAGE = "this page's programs spent more than 3 s of CPU at once or 0.1 s a second"

    async def spin(self, page):
        pipe = await Pipe.open(self.port, "/api/engines/Spin", page=page)
        self.assertEqual(await pipe.ask("START 20"), ["OK"])
        await pipe.send("BEGIN")
        return pipe


class CpuTest(CpuCase):
    options = ("--pipe-cpu", "2,0.1", "--client-cpu", "3,0.1")
    PIPE = "the program spent more than 2 s of CPU at once or 0.1 s a second"

    def test_a_pipe_ends_when_its_program_has_spent_its_budget(self):
        # Its lines come all the while: answers keep no spent pipe alive.
        async def talk():
            pipe = await self.spin(page_cookie(self.port))
            return await pipe.end()
        lines, code, why = run(talk())
        self.assertEqual((code, why), (4006, self.PIPE))
        # Ended once it had spent its 2 s (and the tenths refilled meanwhile),
        # within a reading or so of the relay's.
        self.assertGreater(spent(lines), 1.7)
        self.assertLess(spent(lines), 4.0)

class PageCpuTest(CpuCase):
    # A pipe's own budget above its page's, so that however unevenly a busy
    # machine shares its cores between a page's programs, the page's budget
    # is the one they meet.
    options = ("--pipe-cpu", "5,0.1", "--client-cpu", "3,0.1")

    def test_a_pages_programs_share_one_budget_over_time(self):
        async def talk():
            mine, theirs = page_cookie(self.port), page_cookie(self.port)
            pipes = [await self.spin(mine), await self.spin(mine), await self.spin(theirs)]
            endings = await asyncio.gather(*(pipe.end() for pipe in pipes))
            # The page's budget refills at a tenth of a second a second: a
            # program it starts now is ended at once, whatever its own budget.
            late = await (await self.spin(mine)).end()
            return endings, late
        endings, late = run(talk())
        self.assertEqual([ending[1:] for ending in endings], [(4006, self.PAGE)] * 3)
        # The two of one page spent its 3 s between them, and at most what
        # one reading a second lets two programs through besides: under the
        # 6 s they would have spent on a budget each.
        self.assertLess(spent(endings[0][0]) + spent(endings[1][0]), 5.5)
        # The other page's budget is its own: its program spent about all of it.
        self.assertGreater(spent(endings[2][0]), 2.5)
        self.assertEqual(late[1:], (4006, self.PAGE))
        self.assertLess(spent(late[0]), 1.5)


class PagesTest(RelayCase):
    options = ("--max-pipes", "3", "--max-pipes-per-client", "2")

    def test_each_page_its_cookie(self):
        first, second = page_cookie(self.port), page_cookie(self.port)
        self.assertNotEqual(first, second)
        _, response, _ = request(self.port, "GET", "/", {"Cookie": first})
        self.assertIsNone(response.getheader("Set-Cookie"))

    def test_pipes_are_counted_per_page_and_a_page_holding_most_makes_room(self):
        async def started(page, local=None):
            pipe = await Pipe.open(self.port, "/api/engines/Good", local=local, page=page)
            return pipe, await pipe.ask("START 20")

        async def talk():
            a, b, c, d = (page_cookie(self.port) for _ in range(4))
            # One page from three addresses is one page.
            a1, _ = await started(a)
            a2, _ = await started(a, "127.0.0.2")
            a3 = await Pipe.open(self.port, "/api/engines/Good", local="127.0.0.3", page=a)
            refused_page = await a3.end()
            b1, _ = await started(b)
            # Every place taken, two by a: it gives its newest up to c.
            c1, answer = await started(c)
            given_up = await a2.end()
            # Now each holds one: d waits its turn.
            d1 = await Pipe.open(self.port, "/api/engines/Good", page=d)
            refused_all = await d1.end()
            kept = await a1.ask("ABOUT")
            for pipe in (a1, b1, c1):
                await pipe.close()
            return refused_page, answer, given_up, refused_all, kept
        refused_page, answer, given_up, refused_all, kept = run(talk())
        self.assertEqual(refused_page, ([], 1013, "too many pipes from this page (limit 2)"))
        self.assertEqual(answer, ["OK"])
        self.assertEqual(given_up, ([], 1013, "its place was given to another page "
                                              "(limit 3 pipes at once)"))
        self.assertEqual(refused_all, ([], 1013, "too many pipes at once (limit 3)"))
        self.assertEqual(kept, ['name="fake-good"'])


def read_all(sock, seconds):
    """What the server sends until it closes (b"" read) or the time is up."""
    sock.settimeout(seconds)
    data = b""
    try:
        while chunk := sock.recv(65536):
            data += chunk
        return data, True
    except socket.timeout:
        return data, False
    except ConnectionResetError:
        return data, True


def read_for(sock, seconds):
    """What the server sends within seconds, whatever it keeps sending, and
    whether it closed by then."""
    deadline = time.monotonic() + seconds
    data = b""
    try:
        while (left := deadline - time.monotonic()) > 0:
            sock.settimeout(left)
            chunk = sock.recv(65536)
            if not chunk:
                return data, True
            data += chunk
    except socket.timeout:
        pass
    except ConnectionResetError:
        return data, True
    return data, False


class ConnectionsTest(RelayCase):
    options = ("--request-time", "1", "--max-connections", "4")

    def test_deadlines_for_the_silent_and_the_slow(self):
        connect = lambda: socket.create_connection(("127.0.0.1", self.port), timeout=5)  # noqa
        with connect() as silent, connect() as slow:
            slow.sendall(b"GET / HTTP/1.1\r\nX-Slow: ")
            started = time.monotonic()
            for _ in range(30):
                # One byte at a time, each well within any wait for a single read.
                try:
                    slow.sendall(b"a")
                except OSError:
                    break
                time.sleep(0.1)
                slow.setblocking(False)
                try:
                    if slow.recv(4096) == b"":
                        break
                except BlockingIOError:
                    pass
                except ConnectionResetError:
                    break
                finally:
                    slow.setblocking(True)
            self.assertLess(time.monotonic() - started, 2.5, "a request sent over 3 s was read on")
            self.assertEqual(read_all(silent, 3), (b"", True))

    def test_a_waiting_connection_makes_room_and_busy_ones_refuse(self):
        connect = lambda: socket.create_connection(("127.0.0.1", self.port), timeout=5)  # noqa
        waiting = [connect() for _ in range(4)]
        time.sleep(0.2)
        try:
            self.assertEqual(request(self.port, "GET", "/")[0], 200)
            # The longest waiting gave its place up.
            self.assertEqual(read_all(waiting[0], 0.5), (b"", True))
        finally:
            for sock in waiting:
                sock.close()
        busy = [connect() for _ in range(4)]
        try:
            for sock in busy:
                sock.sendall(b"GET / HTTP/1.1\r\n")
            time.sleep(0.2)
            with connect() as late:
                late.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.port)
                answer, closed = read_all(late, 3)
            self.assertTrue(answer.startswith(b"HTTP/1.1 503 "), answer)
            self.assertIn(b"busy", answer)
        finally:
            for sock in busy:
                sock.close()


class AddressesTest(unittest.TestCase):
    def test_ipv6_addresses(self):
        try:
            with socket.socket(socket.AF_INET6) as probe:
                probe.bind(("::1", 0))
        except OSError as error:
            self.skipTest("this machine has no IPv6 loopback: %s" % error)
        for host, reachable in [("::1", ["::1"]), ("::", ["::1", "127.0.0.1"])]:
            with self.subTest(host):
                server = Server("--host", host)
                try:
                    for address in reachable:
                        named = "[%s]" % address if ":" in address else address
                        connection = http.client.HTTPConnection(address, server.port, timeout=10)
                        connection.request("GET", "/api/engines",
                                           headers={"Host": "%s:%d" % (named, server.port)})
                        self.assertEqual(connection.getresponse().status, 200, address)
                        connection.close()
                finally:
                    self.assertEqual(server.stop()[0], 0)


class StopTest(unittest.TestCase):
    def test_every_stop_signal_ends_every_program(self):
        async def open_pipes(port):
            hang = await Pipe.open(port, "/api/engines/Hang")
            await hang.send("START 20", "BEGIN")     # thinks for ever, deaf to its input
            good = await Pipe.open(port, "/api/analyse")
            self.assertEqual(await hang.line(), "OK")
            self.assertEqual(len(await good.ask("")), 1)
            # Writes for ever to a page that does not read: its output waits.
            babble = await Pipe.open(port, "/api/engines/Babble")
            await asyncio.sleep(0.5)
            return hang, good, babble

        async def stopped(server, signum):
            pipes = await open_pipes(server.port)
            server.proc.send_signal(signum)
            # The babbling page reads only now: its close frame comes after
            # what its program wrote, and may not come in the second given.
            return (await asyncio.gather(*(pipe.end() for pipe in pipes)))[:2]
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(signum).name):
                server = Server()
                endings = run(stopped(server, signum))
                pids = server.pids()
                code, out, err = server.stop()
                self.assertEqual((code, err), (0, ""))
                self.assertIn("every program ended", out)
                self.assertEqual(endings, [([], 1001, "the server is stopping")] * 2)
                self.assertEqual(len(pids), 4,
                                 "the hanging fake, its child, the analyser, the babbling fake")
                self.assertEqual(wait_dead(pids), [])


class CommandLineTest(unittest.TestCase):
    def test_engines_beside_quorna(self):
        fake = "%s %s %%s" % (sys.executable, FAKE)
        cases = [("one named", ["--engine", "Other=" + fake % "good"], ["Quorna", "Other"],
                  "Quorna", None),
                 ("Quorna left out", ["--no-quorna", "--engine", "Other=" + fake % "good"],
                  ["Other"], "Other", 'name="fake-good"'),
                 # Named, Quorna takes its place in the command line's order.
                 ("Quorna's own command", ["--engine", "Other=" + fake % "good", "--engine",
                                           "Quorna=" + fake % "echo"],
                  ["Other", "Quorna"], "Quorna", "ABOUT")]
        with tempfile.TemporaryDirectory() as folder:
            # Quorna is the build's, else the PATH's: one is there either way.
            stand_in = os.path.join(folder, "pbrain-quorna")
            with open(stand_in, "w") as f:
                f.write("#!/bin/sh\nexec %s %s good\n" % (sys.executable, FAKE))
            os.chmod(stand_in, 0o755)
            env = dict(os.environ, PATH=folder + os.pathsep + os.environ.get("PATH", ""))
            for name, options, engines, asked, about in cases:
                with self.subTest(name):
                    server = subprocess.Popen([LAUNCHER, "--port", "0"] + options, env=env,
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                              text=True)
                    try:
                        port = int(re.search(r":(\d+)/", server.stdout.readline()).group(1))
                        status, _, body = request(port, "GET", "/api/engines")
                        self.assertEqual((status, json.loads(body)["engines"]), (200, engines))

                        async def talk():
                            pipe = await Pipe.open(port, "/api/engines/" + asked)
                            answer = await pipe.ask("ABOUT")
                            await pipe.close()
                            return answer[0]
                        answer = run(talk())
                        if about:
                            self.assertEqual(answer, about)
                    finally:
                        server.send_signal(signal.SIGTERM)
                        self.assertEqual(server.wait(timeout=20), 0)
                        self.assertEqual(server.stderr.read(), "")
                        server.stdout.close()
                        server.stderr.close()
        done = subprocess.run([LAUNCHER, "--no-quorna"], capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--no-quorna leaves no engine", done.stderr)

    def test_bad_numbers_are_named(self):
        cases = [(["--port", "70000"], "--port"), (["--port", "-1"], "--port"),
                 (["--max-pipes", "0"], "--max-pipes"), (["--max-pipes", "2.5"], "--max-pipes"),
                 (["--max-pipes-per-client", "x"], "--max-pipes-per-client"),
                 (["--idle", "nan"], "--idle"), (["--idle", "0"], "--idle"),
                 (["--idle", "inf"], "--idle"), (["--request-time", "-3"], "--request-time"),
                 (["--max-connections", "1000000"], "--max-connections"),
                 (["--max-pipes", "10000"], "--max-pipes"),
                 (["--pipe-cpu", "300"], "--pipe-cpu"), (["--pipe-cpu", "0,1"], "--pipe-cpu"),
                 (["--client-cpu", "600,-1"], "--client-cpu"),
                 (["--client-cpu", "x,1"], "--client-cpu")]
        for options, named in cases:
            with self.subTest(options):
                done = subprocess.run([LAUNCHER, "--engine", "X=/bin/true"] + options,
                                      capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertRegex(done.stderr.splitlines()[-1],
                                 r"^quorna-board: error: (argument )?%s[: ]" % re.escape(named))


if __name__ == "__main__":
    unittest.main()
