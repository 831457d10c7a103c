"""A pipe: one program behind one WebSocket, one line per message each way.
The relay reads nothing into the lines it carries beyond counting what goes
unanswered (and the entries of an engine's BOARD block); the page speaks the
protocol, the program answers it. Whatever either side does, what a pipe
holds, what its program is made to keep and what it spends are bounded, and
the program goes with its page."""
import asyncio
import collections
import os
import signal
import struct
import sys

from aiohttp import WSMsgType, web
from aiohttp.http_websocket import WebSocketReader
from aiohttp.streams import FlowControlDataQueue

from . import cpu

# An engine's line is a move or a short message; quorna-analyse's JSON with
# its explanation is some 40 kB, a whole game's review a few hundred bytes a
# move. A longer line is a fault, read no further.
ENGINE_LINE_BYTES = 16 * 1024
ANALYSE_LINE_BYTES = 1024 * 1024
PAGE_LINE_BYTES = 64 * 1024
GRACE_SECONDS = 1.0       # after the page goes, before its program is killed
CLOSE_SECONDS = 5.0       # for the page's answer to our close frame
DROP_SECONDS = 1.0        # a client closed for its conduct has this to read the close frame
# What a program wrote before it exited comes on; what a child of it that
# keeps the pipe open might still write does not.
AFTER_EXIT_SECONDS = 0.5
# The program's output held while the page is slow to read it.
OUTPUT_HELD_BYTES = 256 * 1024
# The page's lines a program has not read yet, beyond what its pipe holds:
# past this the page's next lines wait, for a second at most. A page sends a
# few lines a move, so a program that leaves this much for that long does not
# read its input.
INPUT_HELD_BYTES = 1024 * 1024
INPUT_HELD_SECONDS = 1.0

# What a program may be sent with no line back. A page sends a few INFO
# lines and at most one BOARD block before it waits for an answer, and the
# view and the review a line at a time; a program made to keep what it is
# sent (a BOARD block is read whole before the move) grows by no more.
UNANSWERED_LINES = 1000
UNANSWERED_BYTES = 2 * 1024 * 1024
# A BOARD block names each stone once, a few bytes each, on a board of 22 by
# 22 cells at most: a longer block is no position.
BOARD_ENTRIES = 22 * 22
BOARD_BYTES = 16 * 1024

# What a client may send, as token buckets: (at once, a second after that).
# A page sends a BOARD of up to 402 lines at once and a line or two a move;
# browsers send no pings.
MESSAGE_RATE = (2000, 1000)       # frames of text, binary and continuation
CONTROL_RATE = (50, 10)           # pings, pongs
PARSE_SLICE = 4096
# A queued message is counted at least this many bytes, near what it costs:
# aiohttp counts only its payload, so that empty frames would queue for ever.
MESSAGE_COST = 256
# Pongs in a row that had to wait in the server's memory, the client's side
# of the connection being full: it does not read them.
UNREAD_PONGS_MOST = 16
# The system's send buffer of a pipe's connection (which it doubles).
SEND_BUFFER_BYTES = 128 * 1024

# Close codes: the page tells one ending from another by these.
ENDED, LINE_TOO_LONG, IDLE, NOT_STARTED, NOT_READING = 4000, 4001, 4002, 4003, 4004
UNANSWERED, CPU_SPENT = 4005, 4006
GOING_AWAY, UNSUPPORTED, POLICY, TOO_BIG, TRY_LATER = 1001, 1003, 1008, 1009, 1013
MAX_REASON_BYTES = 120
SERVER_NAME = "quorna-board"


def install_child_watcher():
    """Children reaped through pidfds, without a waiting thread per program
    (Python 3.12 does this by itself)."""
    if sys.version_info < (3, 12) and hasattr(os, "pidfd_open"):
        try:
            os.close(os.pidfd_open(os.getpid()))
        except OSError:
            return      # a kernel without pidfds: asyncio's threads it is
        asyncio.set_child_watcher(asyncio.PidfdChildWatcher())


def reason(text):
    """A close frame's reason: whole UTF-8 characters within the byte limit."""
    return text.encode()[:MAX_REASON_BYTES].decode(errors="ignore")


def ending(status):
    return ("killed by signal %d" % -status if status < 0
            else "exited with status %d" % status)


def frame(opcode, payload):
    """A server's frame (unmasked) of a control message, 125 bytes at most."""
    return bytes((0x80 | opcode, len(payload))) + payload


class Bucket:
    """So many at once, then so many a second."""

    def __init__(self, loop, rate):
        self.loop = loop
        self.most, self.per_second = rate
        self.left = float(self.most)
        self.at = loop.time()

    def take(self, count):
        now = self.loop.time()
        self.left = min(self.most, self.left + (now - self.at) * self.per_second) - count
        self.at = now
        return self.left >= 0

    def full(self):
        return self.left + (self.loop.time() - self.at) * self.per_second >= self.most


class Conduct:
    """A client's frames counted as they are parsed, before any is queued:
    beyond its rates, or pinging while its pongs lie unread, it is closed."""

    def __init__(self, loop, transport):
        self.messages = Bucket(loop, MESSAGE_RATE)
        self.controls = Bucket(loop, CONTROL_RATE)
        self.transport = transport
        self.held_pongs = 0
        self.fault = None               # why it was closed, once it was
        self.on_fault = lambda why: None

    def judge(self, frames):
        controls = sum(1 for f in frames if f[1] in (WSMsgType.PING, WSMsgType.PONG))
        if not self.messages.take(len(frames) - controls):
            self.blame("more than %d messages at once or %d a second" % MESSAGE_RATE)
        elif controls and not self.controls.take(controls):
            self.blame("more than %d pings at once or %d a second" % CONTROL_RATE)
        return self.fault is None

    def pong(self, payload):
        """Answers a ping at once, never waiting for the client to read."""
        if self.fault is not None or self.transport.is_closing():
            return
        held = self.transport.get_write_buffer_size() > 0
        self.transport.write(frame(WSMsgType.PONG, payload))
        self.held_pongs = self.held_pongs + 1 if held else 0
        if self.held_pongs > UNREAD_PONGS_MOST:
            self.blame("pongs left unread")

    def blame(self, why):
        if self.fault is None:
            self.fault = why
            self.on_fault(why)


class PageReader(WebSocketReader):
    """aiohttp's frame parser, with every frame shown to the conduct first;
    after a fault nothing more is parsed."""

    def __init__(self, queue, max_msg_size, conduct):
        super().__init__(queue, max_msg_size, compress=False)
        self.conduct = conduct

    def feed_data(self, data):
        # In slices, so that a flood is judged before a whole read of it is parsed.
        for at in range(0, len(data), PARSE_SLICE):
            eof, tail = super().feed_data(data[at:at + PARSE_SLICE])
            if eof or self.conduct.fault is not None:
                return eof, tail
        return False, b""

    def parse_frame(self, buf):
        if self.conduct.fault is not None:
            return []
        frames = super().parse_frame(buf)
        return frames if self.conduct.judge(frames) else []


class PageQueue(FlowControlDataQueue):
    """Reading pauses by what the queued messages cost, not their payloads."""

    def feed_data(self, data, size=0):
        super().feed_data(data, max(size, MESSAGE_COST))


class PageSocket(web.WebSocketResponse):
    """aiohttp closes a socket whose message is over its size itself, with no
    reason; this one says why. Pings are answered by the pipe, so that a
    client that leaves its pongs unread never holds the reading up."""

    def __init__(self):
        # aiohttp refuses a message of max_msg_size bytes or more.
        super().__init__(max_msg_size=PAGE_LINE_BYTES + 1, compress=False,
                         timeout=CLOSE_SECONDS, autoping=False)
        self.headers["Server"] = SERVER_NAME
        self.conduct = None

    def _post_start(self, request, protocol, writer):
        # aiohttp's own, with our parser and queue (a parser is set once only).
        self._ws_protocol = protocol
        self._writer = writer
        self._reset_heartbeat()
        request.protocol.keep_alive(False)
        self.conduct = Conduct(self._loop, request.transport)
        self._reader = PageQueue(request.protocol, 2**16, loop=self._loop)
        request.protocol.set_parser(PageReader(self._reader, self._max_msg_size, self.conduct))

    async def close(self, *, code=1000, message=b""):
        if code == TOO_BIG and not message:
            message = b"a line over %d bytes" % PAGE_LINE_BYTES
        return await super().close(code=code, message=message)


def drop(transport):
    """Aborts a connection that may have ended meanwhile: asyncio's transport
    of a connection already lost has no loop left and cannot be aborted, and
    such a connection has nothing left to drop."""
    try:
        transport.abort()
    except AttributeError:
        pass


async def close(socket, code, why):
    """Closes with a code and reason; a page that neither reads nor answers
    has a while, then its connection goes without its answer."""
    try:
        await asyncio.wait_for(socket.close(code=code, message=reason(why).encode()),
                               CLOSE_SECONDS * 2)
    except asyncio.TimeoutError:
        transport = socket._req.transport if socket._req is not None else None
        if transport is not None:
            transport.abort()
    except ConnectionError:
        pass


def page_socket():
    return PageSocket()


class Program(asyncio.SubprocessProtocol):
    """The program's end: its output as it comes, held within a bound, and
    its exit as soon as it happens, whoever keeps its pipes open."""

    def __init__(self, loop):
        self.loop = loop
        self.transport = None
        self.chunks = collections.deque()
        self.held = 0
        self.paused = False
        self.output_ended = False
        self.exited = loop.create_future()
        self.waiter = None

    def connection_made(self, transport):
        self.transport = transport
        self.writable = asyncio.Event()
        self.writable.set()

    def pause_writing(self):
        self.writable.clear()

    def resume_writing(self):
        self.writable.set()

    def pipe_data_received(self, fd, data):
        self.chunks.append(data)
        self.held += len(data)
        if self.held > OUTPUT_HELD_BYTES and not self.paused:
            self.paused = True
            self.transport.get_pipe_transport(1).pause_reading()
        self.wake()

    def pipe_connection_lost(self, fd, exc):
        if fd == 1:
            self.end_output()
        elif fd == 0:
            self.writable.set()     # nothing waits on a closed input

    def process_exited(self):
        self.writable.set()
        if not self.exited.done():
            self.exited.set_result(self.transport.get_returncode())
        self.loop.call_later(AFTER_EXIT_SECONDS, self.end_output)

    def end_output(self):
        if not self.output_ended:
            self.output_ended = True
            output = self.transport.get_pipe_transport(1)
            if output is not None:
                output.close()
            self.wake()

    def wake(self):
        if self.waiter is not None and not self.waiter.done():
            self.waiter.set_result(None)

    async def read(self):
        """The next chunk of its output, b"" at its end."""
        while not self.chunks:
            if self.output_ended:
                return b""
            self.waiter = self.loop.create_future()
            await self.waiter
        chunk = self.chunks.popleft()
        self.held -= len(chunk)
        if self.paused and self.held <= OUTPUT_HELD_BYTES // 2 and not self.output_ended:
            self.paused = False
            self.transport.get_pipe_transport(1).resume_reading()
        return chunk

    def write(self, data):
        """Written without waiting (see writable)."""
        stdin = self.transport.get_pipe_transport(0)
        if stdin is not None and not stdin.is_closing():
            stdin.write(data)
        # else it has closed its input; its end is told by the output side

    def close_input(self):
        stdin = self.transport.get_pipe_transport(0)
        if stdin is not None and not stdin.is_closing():
            stdin.close()


class Pipe:
    """Runs `argv` for the page on `socket` until one side ends, then makes
    sure the program (and whatever it started) is gone."""

    def __init__(self, socket, argv, line_bytes, idle_seconds, *, engine=False,
                 cpu_rate=cpu.PIPE_CPU):
        self.socket = socket
        self.transport = socket._req.transport
        self.argv = argv
        self.line_bytes = line_bytes
        self.idle_seconds = idle_seconds
        self.engine = engine      # speaks the Gomocup protocol: its BOARD blocks are bounded
        self.loop = asyncio.get_running_loop()
        # The page's lines since the program's last line, and the BOARD block
        # being sent ([entries, bytes]), if one is.
        self.unanswered_lines = self.unanswered_bytes = 0
        self.board = None
        self.spending = cpu.Spending()
        self.cpu_rate = cpu_rate
        self.cpu = Bucket(self.loop, cpu_rate)
        self.pid = None
        self.program = None
        self.closing = None       # the task that closes the socket, once one cause is known
        self.last_active = self.loop.time()
        self.idle_timer = None
        self.ended = self.loop.create_future()      # the program is gone (or never started)
        self.handled = self.loop.create_future()    # and the socket is closed
        socket.conduct.on_fault = lambda why: self.drop(POLICY, why)

    async def run(self):
        try:
            await self.serve()
        finally:
            for done in (self.ended, self.handled):
                if not done.done():
                    done.set_result(None)

    async def serve(self):
        try:
            # A session of its own lets the kill reach whatever the program starts.
            transport, self.program = await self.loop.subprocess_exec(
                lambda: Program(self.loop), *self.argv, stdin=asyncio.subprocess.PIPE,
                stdout=asyncio.subprocess.PIPE, stderr=None, start_new_session=True)
        except (OSError, ValueError) as error:
            why = getattr(error, "strerror", None) or str(error)
            await close(self.socket, NOT_STARTED, "cannot start: " + why)
            return
        self.pid = transport.get_pid()
        stdin = transport.get_pipe_transport(0)
        if stdin is not None:
            stdin.set_write_buffer_limits(INPUT_HELD_BYTES, INPUT_HELD_BYTES // 4)
        if self.closing is not None:
            self.kill()         # the server began to stop, or the client was dropped, meanwhile
        # What the program left behind goes with it, so that its output ends.
        self.program.exited.add_done_callback(lambda _: self.kill())
        output = self.loop.create_task(self.relay_output())
        self.idle_timer = self.loop.call_at(self.last_active + self.idle_seconds, self.check_idle)
        try:
            if self.closing is None:
                await self.relay_input()
        finally:
            self.idle_timer.cancel()
            await self.end_program()
            transport.close()       # its pipes too, whoever else holds them
            self.ended.set_result(None)
            await output
            if self.closing is not None:
                await self.closing

    def finish(self, code, why, kill=True):
        """Closes the socket for the first cause only; the later ones lose."""
        if kill:
            self.kill()
        if self.closing is None and not self.socket.closed:
            self.closing = self.loop.create_task(close(self.socket, code, why))

    def drop(self, code, why):
        """A client closed for its conduct gets the close frame and a moment
        to read it, not a handshake: its connection goes either way."""
        self.kill()
        if self.closing is not None or self.transport is None or self.transport.is_closing():
            return
        # Its connection gives back what it made the server hold as it goes.
        self.socket._req.protocol.held_back = True
        self.closing = self.loop.create_future()
        self.closing.set_result(None)
        transport = self.transport
        transport.write(frame(WSMsgType.CLOSE, struct.pack("!H", code) + reason(why).encode()))
        # What it still sends is read and thrown away (its frames are no
        # longer parsed), so that the close frame is not lost to a reset.
        if transport.can_write_eof():
            transport.write_eof()
        else:
            transport.close()
        self.loop.call_later(DROP_SECONDS, drop, transport)
        # The reading side sees the end at once.
        self.socket._reader.feed_eof()

    def kill(self):
        if self.pid is not None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    def spend(self, members):
        """Charges what the program's group spent since the last reading
        (members: cpu.group_times's for its group), closing the pipe when
        its budget is spent; the seconds."""
        spent = self.spending.update(members)
        if not self.cpu.take(spent) and self.closing is None:
            self.finish(CPU_SPENT, "the program spent " + cpu.budget(self.cpu_rate))
        return spent

    def sent(self, line):
        """Counts a line of the page's; the fault, if this line is one too many."""
        self.unanswered_lines += 1
        self.unanswered_bytes += len(line) + 1
        if self.unanswered_lines > UNANSWERED_LINES:
            return "%d lines sent with no line back" % UNANSWERED_LINES
        if self.unanswered_bytes > UNANSWERED_BYTES:
            return "over %d bytes sent with no line back" % UNANSWERED_BYTES
        if not self.engine:
            return None
        # The manager's block: BOARD, its entries, DONE, a word or a line each;
        # the words are counted, wherever the lines end.
        words = line.split()
        if self.board is None:
            if not words or words[0] != b"BOARD":
                return None
            self.board = [0, 0]
            words = words[1:]
        if b"DONE" in words:
            self.board[0] += words.index(b"DONE")
            ended = True
        else:
            self.board[0] += len(words)
            ended = False
        self.board[1] += len(line) + 1
        entries, size = self.board
        if ended:
            self.board = None
        if entries > BOARD_ENTRIES:
            return "a BOARD block of more than %d entries" % BOARD_ENTRIES
        if size > BOARD_BYTES:
            return "a BOARD block over %d bytes" % BOARD_BYTES
        return None

    def answered(self):
        """A line of the program's: what was owed is answered. Only an answer
        keeps the pipe from idling, not what a program writes unasked."""
        if self.unanswered_lines:
            self.last_active = self.loop.time()
        self.unanswered_lines = self.unanswered_bytes = 0

    def check_idle(self):
        due = self.last_active + self.idle_seconds
        if self.loop.time() >= due:
            self.finish(IDLE, "idle for %g s" % self.idle_seconds)
        else:
            self.idle_timer = self.loop.call_at(due, self.check_idle)

    async def relay_input(self):
        """The page's lines to the program's input, until the page goes or
        the socket is being closed. Nothing here waits on the program, so
        the page's going is seen whatever the program does."""
        socket = self.socket
        while True:
            message = await socket.receive()
            if message.type == WSMsgType.TEXT:
                line = message.data.encode()
                if b"\n" in line or b"\r" in line:
                    self.finish(TOO_BIG, "a line feed or carriage return within a line",
                                kill=False)
                    return
                if len(line) > PAGE_LINE_BYTES:
                    # aiohttp's own limit misses a message in fragments.
                    self.finish(TOO_BIG, "a line over %d bytes" % PAGE_LINE_BYTES, kill=False)
                    return
                self.last_active = self.loop.time()
                fault = self.sent(line)
                if fault is not None:
                    self.finish(UNANSWERED, fault)
                    return
                self.program.write(line + b"\n")
                if not self.program.writable.is_set():
                    # Bounded: the page's going is seen a second later at most.
                    try:
                        await asyncio.wait_for(self.program.writable.wait(), INPUT_HELD_SECONDS)
                    except asyncio.TimeoutError:
                        self.finish(NOT_READING, "the program does not read its input")
                        return
            elif message.type == WSMsgType.PING:
                socket.conduct.pong(message.data)
            elif message.type == WSMsgType.PONG:
                pass
            elif message.type == WSMsgType.BINARY:
                self.finish(UNSUPPORTED, "binary messages are not lines", kill=False)
                return
            else:
                return      # closed, closing, or an error aiohttp has closed it for

    async def relay_output(self):
        """The program's lines to the page, as each is written; its end, or
        a line over the cap, closes the socket."""
        pending = b""
        cap = self.line_bytes
        while True:
            chunk = await self.program.read()
            if not chunk:
                break
            if b"\n" in chunk:
                lines = chunk.split(b"\n")
                lines[0] = pending + lines[0]
                pending = lines.pop()
                for line in lines:
                    if line.endswith(b"\r"):
                        line = line[:-1]
                    if len(line) > cap:
                        self.finish(LINE_TOO_LONG, "a line over %d bytes" % cap)
                        return
                    self.answered()
                    if not await self.send(line):
                        return
            else:
                pending += chunk
            # + 1: the CR of a CR LF whose LF is yet to come.
            if len(pending) > cap + 1:
                self.finish(LINE_TOO_LONG, "a line over %d bytes" % cap)
                return
        # A last line without its line feed is still what the program wrote.
        if pending and not await self.send(pending.rstrip(b"\r")):
            return
        status = await self.program.exited
        self.finish(ENDED, ending(status), kill=False)

    async def send(self, line):
        if self.closing is not None:
            return False
        try:
            await self.socket.send_str(line.decode(errors="replace"))
            return True
        except (ConnectionError, RuntimeError):
            return False        # the page has gone; the program is ended by the input side

    async def end_program(self):
        """Input closed, a grace to exit, then killed with its group."""
        self.program.close_input()
        try:
            await asyncio.wait_for(asyncio.shield(self.program.exited), GRACE_SECONDS)
        except asyncio.TimeoutError:
            pass
        self.kill()
        await self.program.exited
