#include "datatypes/forced_unwind.h"

#include <version>  // names the standard library: __GLIBCXX__ for libstdc++

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace tw {

// A forced unwind carries no exception object: the handler's reference is
// bound to null, which the undefined-behaviour sanitizer would report, so
// the check stays out of this one function.
#if defined(__GLIBCXX__)
[[gnu::no_sanitize("null")]] void rethrow_forced_unwind() {
    try {
        throw;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // Any other exception stays with the caller's handler.
    }
}
#else
void rethrow_forced_unwind() {}
#endif

}  // namespace tw
