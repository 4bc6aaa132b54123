"""Tells a signal handler whether it runs inside a given call of this
module, at that call's own checks for signals, rather than in the Python
code just before the call starts or just after it returns. A handler that
acts anywhere would let a test pass without ever reaching the call's own
handling of signals, or fail when a busy machine delays the call."""

import contextlib
import sys


class CallTracker:
    def __init__(self, name):
        self.name = name
        self.depth = 0

    def follow(self, frame, event, arg):
        if getattr(arg, "__name__", None) == self.name:
            if event == "c_call":
                self.depth += 1
            elif event in ("c_return", "c_exception"):
                self.depth -= 1

    def runs_inside(self, handler_frame):
        # A handler run in the hook itself runs before the hook has counted
        # the call's start or after the call has returned: only the call's
        # own checks run it in the calling frame.
        in_hook = handler_frame is not None and handler_frame.f_code is CallTracker.follow.__code__
        return self.depth == 1 and not in_hook


@contextlib.contextmanager
def tracking_calls_of(name):
    """Follows the calls of the built-in named `name` on this thread while
    the block runs; yields the tracker to ask from a handler."""
    tracker = CallTracker(name)
    sys.setprofile(tracker.follow)
    try:
        yield tracker
    finally:
        sys.setprofile(None)
