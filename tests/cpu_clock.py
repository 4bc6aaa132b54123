"""The CPU time of this process as the clock of tests that time how soon a
call stops or that run signal handlers while a call works. A busy machine
stretches the wall-clock time of a call many times over, never the CPU time
it takes: a stop that is prompt in CPU time is prompt, and a timer on this
clock fires at the same points of the work however loaded the machine is.

Stops are timed in user time alone. The kernel's time for the same work
(faulting pages in, giving them back) swings with what else the machine
does: on a loaded virtual machine a stop's system time was seen to grow
from a few hundredths of a second to most of one, while its user time held.
Work that goes on after a stop, the fault those tests are there for, is the
engine's own and shows in user time.

Ctrl-C comes from the user-time timer (SIGVTALRM), the periodic handlers
from the profiling timer (SIGPROF: user and system time). A Python signal
handler runs at the next check for signals: the interpreter's own or one
inside a call."""

import contextlib
import resource
import signal


def cpu_time():
    """The user CPU seconds of this process, the clock of `ctrl_c_after`."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_utime


@contextlib.contextmanager
def ctrl_c_after(seconds):
    """Ctrl-C once this process has spent `seconds` more user CPU time in
    the block: the signal is handled as SIGINT is, by raising KeyboardInterrupt
    at the next check for signals. Yields the CPU time (of `cpu_time`) at
    which the signal is due; the kernel sends it at the first clock tick
    after, so the time since then overstates a stop by a few milliseconds."""
    previous = signal.signal(signal.SIGVTALRM, signal.default_int_handler)
    due = cpu_time() + seconds
    signal.setitimer(signal.ITIMER_VIRTUAL, seconds)
    try:
        yield due
    finally:
        signal.setitimer(signal.ITIMER_VIRTUAL, 0)
        signal.signal(signal.SIGVTALRM, previous)


def stop_reported(call, seconds):
    """Runs `call` with Ctrl-C after `seconds` of user CPU time. Tells how
    it ended: "finished", or "interrupted" and the user CPU seconds from the
    signal to the KeyboardInterrupt reaching this frame."""
    with ctrl_c_after(seconds) as due:
        try:
            call()
            return "finished"
        except KeyboardInterrupt:
            return f"interrupted {cpu_time() - due:.4f}"


@contextlib.contextmanager
def handler_every(seconds, handler):
    """Runs the signal handler `handler` after each `seconds` of this
    process's CPU time while the block runs. The timer is armed again only
    once the handler has returned: a handler whose work outlasts the period
    (slow builds make it so) would otherwise run again inside itself, at
    the checks for signals of its own work, and never get to the end."""
    armed = [True]

    def run_then_rearm(signum, frame):
        try:
            handler(signum, frame)
        finally:
            if armed[0]:
                signal.setitimer(signal.ITIMER_PROF, seconds)

    previous = signal.signal(signal.SIGPROF, run_then_rearm)
    signal.setitimer(signal.ITIMER_PROF, seconds)
    try:
        yield
    finally:
        armed[0] = False
        signal.setitimer(signal.ITIMER_PROF, 0)
        signal.signal(signal.SIGPROF, previous)
