"""A pipe: one program behind one WebSocket, one line per message each way.
The relay reads nothing into the lines it carries; the page speaks the
protocol, the program answers it."""
import asyncio
import os
import signal
import sys

from aiohttp import WSMsgType, web

# An engine's line is a move or a short message; quorna-analyse's JSON with
# its explanation is some 40 kB, a whole game's review a few hundred bytes a
# move. A longer line is a fault, read no further.
ENGINE_LINE_BYTES = 16 * 1024
ANALYSE_LINE_BYTES = 1024 * 1024
PAGE_LINE_BYTES = 64 * 1024
GRACE_SECONDS = 1.0       # after the page goes, before its program is killed
CLOSE_SECONDS = 5.0       # for the page's answer to our close frame
READ_BYTES = 65536

# Close codes: the page tells one ending from another by these.
ENDED, LINE_TOO_LONG, IDLE, NOT_STARTED = 4000, 4001, 4002, 4003
GOING_AWAY, UNSUPPORTED, TOO_BIG, TRY_LATER = 1001, 1003, 1009, 1013
MAX_REASON_BYTES = 120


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


class PageSocket(web.WebSocketResponse):
    """aiohttp closes a socket whose message is over its size itself, with no
    reason; this one says why."""

    async def close(self, *, code=1000, message=b""):
        if code == TOO_BIG and not message:
            message = b"a line over %d bytes" % PAGE_LINE_BYTES
        return await super().close(code=code, message=message)


async def close(socket, code, why):
    """Closes with a code and reason; a page that neither reads nor answers
    has a while, then its connection goes without its answer."""
    try:
        await asyncio.wait_for(socket.close(code=code, message=reason(why).encode()),
                               CLOSE_SECONDS * 2)
    except (asyncio.TimeoutError, ConnectionError):
        pass


def page_socket():
    # aiohttp refuses a message of max_msg_size bytes or more.
    return PageSocket(max_msg_size=PAGE_LINE_BYTES + 1, compress=False, timeout=CLOSE_SECONDS)


class Pipe:
    """Runs `argv` for the page on `socket` until one side ends, then makes
    sure the program (and whatever it started) is gone."""

    def __init__(self, socket, argv, line_bytes, idle_seconds):
        self.socket = socket
        self.argv = argv
        self.line_bytes = line_bytes
        self.idle_seconds = idle_seconds
        self.loop = asyncio.get_running_loop()
        self.process = None
        self.closing = None       # the task that closes the socket, once one cause is known
        self.last_active = self.loop.time()
        self.idle_timer = None
        self.ended = self.loop.create_future()      # the program is gone (or never started)
        self.handled = self.loop.create_future()    # and the socket is closed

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
            self.process = await asyncio.create_subprocess_exec(
                *self.argv, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
                start_new_session=True)
        except (OSError, ValueError) as error:
            why = getattr(error, "strerror", None) or str(error)
            await close(self.socket, NOT_STARTED, "cannot start: " + why)
            return
        if self.closing is not None:
            self.kill()         # the server began to stop while it started
        exited = asyncio.ensure_future(self.process.wait())
        # What the program left behind goes with it, so that its output ends.
        exited.add_done_callback(lambda _: self.kill())
        output = self.loop.create_task(self.relay_output())
        self.idle_timer = self.loop.call_at(self.last_active + self.idle_seconds, self.check_idle)
        try:
            await self.relay_input()
        finally:
            self.idle_timer.cancel()
            await self.end_program(exited)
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

    def kill(self):
        if self.process is not None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    def check_idle(self):
        due = self.last_active + self.idle_seconds
        if self.loop.time() >= due:
            self.finish(IDLE, "idle for %g s" % self.idle_seconds)
        else:
            self.idle_timer = self.loop.call_at(due, self.check_idle)

    async def relay_input(self):
        """The page's lines to the program's input, until the page goes or
        the socket is being closed."""
        stdin = self.process.stdin
        socket = self.socket
        while True:
            message = await socket.receive()
            if message.type == WSMsgType.TEXT:
                line = message.data
                if "\n" in line or "\r" in line:
                    self.finish(TOO_BIG, "a line feed or carriage return within a line",
                                kill=False)
                    return
                self.last_active = self.loop.time()
                if stdin.is_closing():
                    continue    # it has closed its input; its end is told by the output side
                try:
                    stdin.write(line.encode() + b"\n")
                    await stdin.drain()
                except (ConnectionError, RuntimeError):
                    pass
            elif message.type == WSMsgType.BINARY:
                self.finish(UNSUPPORTED, "binary messages are not lines", kill=False)
                return
            else:
                return      # closed, closing, or an error aiohttp has closed it for

    async def relay_output(self):
        """The program's lines to the page, as each is written; its end, or
        a line over the cap, closes the socket."""
        stdout = self.process.stdout
        pending = b""
        cap = self.line_bytes
        while True:
            chunk = await stdout.read(READ_BYTES)
            if not chunk:
                break
            self.last_active = self.loop.time()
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
        status = await self.process.wait()
        self.finish(ENDED, ending(status), kill=False)

    async def send(self, line):
        try:
            await self.socket.send_str(line.decode(errors="replace"))
            return True
        except (ConnectionError, RuntimeError):
            return False        # the page has gone; the program is ended by the input side

    async def end_program(self, exited):
        """Input closed, a grace to exit, then killed with its group."""
        stdin = self.process.stdin
        if not stdin.is_closing():
            stdin.close()
        try:
            await asyncio.wait_for(asyncio.shield(exited), GRACE_SECONDS)
        except asyncio.TimeoutError:
            self.kill()
            await exited
        self.kill()
