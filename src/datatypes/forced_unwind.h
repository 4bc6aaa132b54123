// A thread ended from outside, by pthread_exit or cancellation, unwinds its
// stack with a forced unwind. The interpreter ends a daemon thread so when it
// asks for the interpreter lock during exit, wherever that thread waits. A
// handler may run cleanups on the way, but one that swallows the unwind, or
// a noexcept frame it reaches, aborts the whole process.
#pragma once

#include <version>  // names the standard library: __GLIBCXX__ for libstdc++

#if defined(__GLIBCXX__)
#include <cxxabi.h>

// Written before every `catch (...)` that does not rethrow, so that handler
// never sees a thread being ended:
//     try { ... } TW_PASS_FORCED_UNWIND catch (...) { ... }
#define TW_PASS_FORCED_UNWIND       \
    catch (abi::__forced_unwind&) { \
        throw;                      \
    }
#else
#define TW_PASS_FORCED_UNWIND
#endif
