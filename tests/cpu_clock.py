"""The CPU time of this process as the clock of tests that time how soon a
call stops or that run signal handlers while a call works. A busy machine
stretches the wall-clock time of a call many times over, never the CPU time
it takes: a stop that is prompt in CPU time is prompt, and a timer on this
clock fires at the same points of the work however loaded the machine is.

Both timers here use SIGPROF (the profiling timer: user and system time of
the whole process). Its handler runs, as every Python signal handler, at the
next check for signals: the interpreter's own or one inside a call."""

import contextlib
import signal
import time

cpu_time = time.process_time


@contextlib.contextmanager
def ctrl_c_after(seconds):
    """Ctrl-C once this process has spent `seconds` more CPU time in the
    block: the signal is handled as SIGINT is, by raising KeyboardInterrupt
    at the next check for signals. Yields the CPU time (of `cpu_time`) at
    which the signal is due; the kernel sends it at the first clock tick
    after, so the time since then overstates a stop by a few milliseconds."""
    previous = signal.signal(signal.SIGPROF, signal.default_int_handler)
    due = cpu_time() + seconds
    signal.setitimer(signal.ITIMER_PROF, seconds)
    try:
        yield due
    finally:
        signal.setitimer(signal.ITIMER_PROF, 0)
        signal.signal(signal.SIGPROF, previous)


def stop_reported(call, seconds):
    """Runs `call` with Ctrl-C after `seconds` of CPU time. Tells how it
    ended: "finished", or "interrupted" and the CPU seconds from the signal
    to the KeyboardInterrupt reaching this frame."""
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
