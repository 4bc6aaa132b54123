/*
 * Keeps the current thread's check and its context in thread-local slots. A scope saves the pair
 * it replaces and puts it back on destruction, so scopes nest. stop_requested refills the
 * countdown before asking, so each check is followed by kWorkUnitsPerCheck units of work.
 */
#include "datatypes/cancellation.h"

namespace tw {
namespace {

thread_local CancellationCheck installed_check = nullptr;
thread_local void* installed_context = nullptr;

}  // namespace

namespace cancellation_detail {

constinit thread_local uint32_t countdown [[gnu::tls_model("initial-exec")]] = kWorkUnitsPerCheck;

bool stop_requested() noexcept {
    countdown = kWorkUnitsPerCheck;
    // With no check installed the answer is false, and the count still restarts.
    return installed_check && installed_check(installed_context);
}

void check_now() {
    if (stop_requested()) throw Cancelled{};
}

}  // namespace cancellation_detail

CancellationScope::CancellationScope(CancellationCheck check, void* context) noexcept
    : previous_check_(installed_check), previous_context_(installed_context) {
    installed_check = check;
    installed_context = context;
}

CancellationScope::~CancellationScope() {
    installed_check = previous_check_;
    installed_context = previous_context_;
}

void disable_cancellation_in_scope() noexcept {
    // The scope's destructor puts back the check it replaced.
    installed_check = nullptr;
    installed_context = nullptr;
}

}  // namespace tw
