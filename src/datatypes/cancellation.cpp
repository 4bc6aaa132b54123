#include "datatypes/cancellation.h"

namespace tw {

namespace cancellation_detail {

constinit thread_local PollState poll_state [[gnu::tls_model("initial-exec")]];

void check_now() {
    poll_state.countdown = kWorkUnitsPerCheck;
    if (poll_state.check && poll_state.check(poll_state.context)) throw Cancelled{};
}

}  // namespace cancellation_detail

CancellationScope::CancellationScope(CancellationCheck check, void* context) noexcept
    : previous_check_(cancellation_detail::poll_state.check),
      previous_context_(cancellation_detail::poll_state.context) {
    cancellation_detail::poll_state.check = check;
    cancellation_detail::poll_state.context = context;
}

CancellationScope::~CancellationScope() {
    cancellation_detail::poll_state.check = previous_check_;
    cancellation_detail::poll_state.context = previous_context_;
}

}  // namespace tw
