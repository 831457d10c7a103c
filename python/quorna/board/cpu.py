"""What the pipes' programs spend on the processor, read from /proc.

Each program leads a process group of its own, and whatever it starts stays
in that group unless it leaves it; so a program's spending is that of every
live process of its group. One pass over /proc serves every pipe at once."""
import os

# The processor time a pipe's program (its whole process group) may spend,
# and a page's programs together, as token buckets of seconds: (at once, a
# second after that). A review of a long game takes seconds, and an engine
# thinks on its own turns only, so half a core a pipe and one a page
# leave a page's play and reviews alone while a queue of work, however
# answered, comes to an end.
PIPE_CPU = (300.0, 0.5)
CLIENT_CPU = (600.0, 1.0)
TICK_SECONDS = 1.0        # how often the spending is read
TICKS = os.sysconf("SC_CLK_TCK") if hasattr(os, "sysconf") else 100


def budget(rate):
    """A budget in words, as a reason names it."""
    return "more than %g s of CPU at once or %g s a second" % rate


def group_times(groups):
    """{group: {pid: CPU seconds of that live member (user and system)}}
    for the process groups named in groups."""
    found = {group: {} for group in groups}
    if not found:
        return found
    try:
        names = os.listdir("/proc")
    except OSError:
        return found
    for name in names:
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as f:
                stat = f.read()
        except OSError:
            continue            # gone meanwhile
        # The command name may hold anything, brackets and blanks too: the
        # fields are what follows its last closing bracket.
        fields = stat[stat.rfind(b")") + 2:].split()
        try:
            group = int(fields[2])
        except (IndexError, ValueError):
            continue
        members = found.get(group)
        if members is not None:
            members[int(name)] = (int(fields[11]) + int(fields[12])) / TICKS
    return found


class Spending:
    """A group's spending as it goes on: each member counted by what it adds
    between two readings, so that a member's ending takes nothing back."""

    def __init__(self):
        self.seen = {}

    def update(self, members):
        """The seconds spent since the last reading."""
        spent = 0.0
        for pid, seconds in members.items():
            before = self.seen.get(pid, 0.0)
            # Less than before: another process now has that pid.
            spent += seconds - before if seconds >= before else seconds
        self.seen = members
        return spent
