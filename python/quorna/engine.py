"""An engine process behind pipes: send lines, read a line with a deadline,
check the replies a manager checks (OK, ABOUT)."""
import os
import select
import shlex
import signal
import subprocess
import time

from .referee import QUOTE_LENGTH, ProtocolFault, quote


class Engine:
    """An engine process behind pipes. Every read has a deadline unless the
    timeout is None; `log(direction, line, seconds)` hears every line sent
    ("send") and received ("recv", with the time since the last send). A line
    longer than max_line bytes (when given) is a fault."""

    def __init__(self, command, timeout=60.0, crlf=False, log=None, own_group=False,
                 stderr=None, max_line=None):
        self.name = command if isinstance(command, str) else " ".join(command)
        self.timeout = timeout
        self.line_end = b"\r\n" if crlf else b"\n"
        self.max_line = max_line
        self.pending = bytearray()
        self.start = 0          # where the next line begins in pending
        self.scanned = 0        # pending[start:scanned] holds no line end
        self.log = log
        self.own_group = own_group
        self.last_line = None
        self.sent_at = time.monotonic()
        argv = shlex.split(command) if isinstance(command, str) else list(command)
        try:
            # A group of its own lets kill() reach whatever the command starts in turn.
            self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=stderr, bufsize=0, start_new_session=own_group)
        except (OSError, ValueError) as error:
            raise ProtocolFault("cannot start: %s" % error)

    @property
    def pid(self):
        return self.proc.pid

    def send(self, *lines):
        try:
            self.proc.stdin.write("".join(line + "\n" for line in lines).encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError, OSError):
            raise ProtocolFault("engine closed its input")
        self.sent_at = time.monotonic()
        if self.log:
            for line in lines:
                self.log("send", line, None)

    def read_line(self, what, timeout=-1):
        """One line without its line end; the line end must be the expected one.
        Each byte is looked at once, however the line arrives."""
        if timeout == -1:
            timeout = self.timeout
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            end = self.pending.find(b"\n", max(self.start, self.scanned))
            if end >= 0:
                break
            self.scanned = len(self.pending)
            self.check_length(what, self.scanned - self.start)
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and (left <= 0 or
                                     not select.select([self.proc.stdout], [], [], left)[0]):
                raise ProtocolFault("no %s within %g s" % (what, timeout))
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise ProtocolFault("engine closed its output before its %s (got %s)"
                                    % (what, quote(self.pending[self.start:])))
            if self.start:
                # Lines already read go before the buffer grows, never one by one.
                del self.pending[:self.start]
                self.scanned -= self.start
                self.start = 0
            self.pending += chunk
        self.check_length(what, end - self.start)
        line = bytes(self.pending[self.start:end + 1])
        self.start = end + 1
        text = line.rstrip(b"\r\n").decode("latin-1")
        self.last_line = text
        if self.log:
            self.log("recv", text, time.monotonic() - self.sent_at)
        if not line.endswith(self.line_end) or line.count(b"\r") != (self.line_end == b"\r\n"):
            raise ProtocolFault("%s line %s does not end in %r"
                                % (what, quote(line), self.line_end))
        return text

    def check_length(self, what, length):
        if self.max_line is not None and length > self.max_line:
            line = self.pending[self.start:self.start + length]
            self.last_line = bytes(line[:QUOTE_LENGTH]).decode("latin-1")
            raise ProtocolFault("%s line is longer than %d bytes: %s"
                                % (what, self.max_line, quote(line)))

    def expect_ok(self, what="START reply"):
        line = self.read_line(what)
        if line != "OK":
            raise ProtocolFault("%s %r is not OK" % (what, line))

    def about(self):
        """Sends ABOUT and returns the name in the reply's name="..." field."""
        self.send("ABOUT")
        self.name = parse_about(self.read_line("ABOUT reply"))
        return self.name

    def memory_kb(self):
        """VmRSS and VmHWM in kB (Linux)."""
        values = {}
        with open("/proc/%d/status" % self.proc.pid) as status:
            for line in status:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
        return values["VmRSS"], values["VmHWM"]

    def close(self, wait=None):
        """END, then the process must exit with status 0 and write nothing more."""
        wait = self.timeout if wait is None else wait
        self.send("END")
        self.proc.stdin.close()
        try:
            code = self.proc.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            raise ProtocolFault("still running %g s after END" % wait)
        rest = bytes(self.pending[self.start:])
        while select.select([self.proc.stdout], [], [], 1.0)[0]:
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                break
            rest += chunk
        if rest:
            raise ProtocolFault("unexpected output %s" % quote(rest))
        if code != 0:
            raise ProtocolFault("exit status %d after END" % code)

    def alive(self):
        return self.proc.poll() is None

    def kill(self):
        """Ends the process (and its group, when it has one) and reaps it."""
        if self.proc.poll() is None:
            try:
                if self.own_group:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                else:
                    self.proc.kill()
            except (ProcessLookupError, PermissionError):
                pass
        elif self.own_group:
            # The leader is gone; children it left in the group must go too.
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except OSError:
                pass


def parse_about(line):
    if not line.startswith('name="') or line.count('"') < 2:
        raise ProtocolFault("ABOUT reply %r does not begin with name=\"...\"" % line)
    return line.split('"')[1]
