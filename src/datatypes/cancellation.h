// Stopping long engine work from outside. The caller installs a check for
// the current thread; loops that can run long count their units of work and
// ask the check every few thousand of them, so a stop request ends the work
// within milliseconds while the counting costs next to nothing.
#pragma once

#include <cstdint>

namespace tw {

// Thrown by a poll whose check asked to stop. Deliberately not an Error: the
// handlers that turn an Error into a message or skip a failed item let it
// pass, while the cleanups that catch everything still run, so stopped work
// leaves the store as any failure there would.
struct Cancelled {};

// True when the work should stop.
using CancellationCheck = bool (*)(void* context);

// Installs a check on the current thread for the scope's lifetime; the one
// it replaces comes back afterwards.
class CancellationScope {
  public:
    CancellationScope(CancellationCheck check, void* context) noexcept;
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

  private:
    CancellationCheck previous_check_;
    void* previous_context_;
};

// For work past the point from which stopping would misreport it (a write
// whose last step is done: a stop would tell the caller it failed while all
// of it happened): from here until the innermost CancellationScope on this
// thread ends, polls never stop the work and the check is no longer asked,
// so what it would act on (a pending signal) waits until the scope is gone.
void disable_cancellation_in_scope() noexcept;

inline constexpr uint32_t kWorkUnitsPerCheck = 4096;

namespace cancellation_detail {

// Units of work left on this thread before the next check. A scalar that is
// initial-exec and constant-initialised: a poll reaches it with one
// thread-pointer-relative access instead of a call.
extern constinit thread_local uint32_t countdown [[gnu::tls_model("initial-exec")]];

// Restarts the count and asks the installed check; throws Cancelled.
void check_now();

// Restarts the count and asks the installed check: true when the work should stop.
bool stop_requested() noexcept;

}  // namespace cancellation_detail

// Counts `units` of work done on this thread and asks the installed check
// once every kWorkUnitsPerCheck units. A piece of work counted at once may be
// of any size: one of kWorkUnitsPerCheck units or more is always asked about.
inline void poll_cancellation(uint64_t units = 1) {
    if (cancellation_detail::countdown <= units) [[unlikely]] {
        cancellation_detail::check_now();
    } else {
        cancellation_detail::countdown -= static_cast<uint32_t>(units);
    }
}

// Calls body(i) for i = 0 .. count - 1 until it answers false (then answers
// false itself), counting the indexes as work a kWorkUnitsPerCheck chunk at
// a time: the checks stay out of the loop over the indexes.
template <class Body>
bool for_each_index_counted(uint64_t count, Body&& body) {
    for (uint64_t begin = 0; begin < count;) {
        const uint64_t end =
            count - begin > kWorkUnitsPerCheck ? begin + kWorkUnitsPerCheck : count;
        poll_cancellation(end - begin);
        for (uint64_t i = begin; i < end; ++i) {
            if (!body(i)) return false;
        }
        begin = end;
    }
    return true;
}

// For a loop that is better left free of calls that may throw (an exception
// path there can cost its inner loops registers), or that has upkeep to
// finish before it stops: counts `units` like poll_cancellation and answers
// whether to stop; the caller then leaves the loop and throws Cancelled
// itself.
[[nodiscard]] inline bool cancellation_due(uint32_t units = 1) noexcept {
    if (cancellation_detail::countdown <= units) [[unlikely]]
        return cancellation_detail::stop_requested();
    cancellation_detail::countdown -= units;
    return false;
}

// For a wait that a signal cut short (a system call's EINTR): asks the
// installed check at once, so the signal's handlers run before the wait is
// taken up again and one that asks to stop ends the work (throws Cancelled).
inline void check_cancellation_now() {
    cancellation_detail::check_now();
}

// For a loop over an index whose steps are short: asks the installed check
// at every kWorkUnitsPerCheck-th index, with no count to keep.
inline void poll_cancellation_at(uint64_t index) {
    if (index % kWorkUnitsPerCheck == 0) [[unlikely]]
        cancellation_detail::check_now();
}

// A member that asks the installed check when the object holding it is
// copied. Placed between the large members of a store part, it lets the deep
// copy of a large store (made when a write reaches a store that other graph
// objects still share) stop between them: such a copy runs before the write
// begins, so a stop there leaves everything as it was. Moves ask nothing.
struct StopPointOnCopy {
    StopPointOnCopy() = default;
    StopPointOnCopy(const StopPointOnCopy&) { cancellation_detail::check_now(); }
    StopPointOnCopy& operator=(const StopPointOnCopy&) {
        cancellation_detail::check_now();
        return *this;
    }
    StopPointOnCopy(StopPointOnCopy&&) noexcept = default;
    StopPointOnCopy& operator=(StopPointOnCopy&&) noexcept = default;
};

}  // namespace tw
