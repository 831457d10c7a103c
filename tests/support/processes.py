"""The processes of the board's tests and measuring tools, read from /proc;
and the file their fake programs write their pids to, each with its start
time: on a busy machine pids wrap (at 32,768 by default) within a test run,
and a later, unrelated process with the same pid must neither count as one
of ours still alive nor be sent our signals."""
import os


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (which may hold
    brackets and blanks), from the state on; None when the process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):     # gone, or going as it is read
        return None


def started(pid):
    """When the process pid started, in clock ticks since boot; None when it
    is gone or a zombie."""
    fields = stat_fields(pid)
    return None if fields is None or fields[0] == "Z" else int(fields[19])


def children(pid):
    """The children of a process's main thread, which starts its programs."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return []


class Pid(int):
    """A pid that knows its process: equal only to the same process."""

    def __new__(cls, pid, start):
        self = super().__new__(cls, pid)
        self.start = start
        return self

    def __eq__(self, other):
        return isinstance(other, Pid) and int(self) == int(other) and self.start == other.start

    def __ne__(self, other):
        return not self == other

    def __hash__(self):
        return hash((int(self), self.start))


def record(path, pids):
    """Appends pids (this process's own or its children's) to path."""
    lines = "".join("%d %d\n" % (pid, started(pid)) for pid in pids)
    with open(path, "a") as f:
        f.write(lines)


def read(path):
    with open(path) as f:
        return [Pid(int(pid), int(start)) for pid, start in
                (line.split() for line in f.read().splitlines() if line.strip())]


def alive(pid):
    """Whether the process pid names still runs (a zombie does not)."""
    return started(pid) == pid.start


def kill(pid, signum):
    """Sends signum to the process, if it is still the one recorded."""
    if alive(pid):
        try:
            os.kill(pid, signum)
        except ProcessLookupError:
            pass
