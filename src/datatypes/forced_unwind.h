// A thread ended from outside, by pthread_exit or cancellation, unwinds its
// stack with a forced unwind. The interpreter ends a daemon thread so when it
// asks for the interpreter lock during exit, wherever that thread waits. A
// handler may run cleanups on the way, but one that swallows the unwind, or
// a noexcept frame it reaches, aborts the whole process.
#pragma once

namespace tw {

// Called first in every `catch (...)` that does not rethrow: rethrows the
// exception being handled when it is a forced unwind, and returns for any
// other, which the handler then deals with.
void rethrow_forced_unwind();

}  // namespace tw
