// A system call that a signal cuts short is taken up again once the
// cancellation check has run; a check that asks to stop ends it.
#include <gtest/gtest.h>

#include <cerrno>

#include "datatypes/cancellation.h"
#include "graph/io/interrupted_calls.h"

namespace tw {
namespace {

struct CountingCheck {
    int asked = 0;
    bool stop = false;

    static bool ask(void* context) {
        auto* self = static_cast<CountingCheck*>(context);
        ++self->asked;
        errno = 0;  // a handler may leave any errno behind
        return self->stop;
    }
};

// A call that fails with `interruptions` EINTRs and then gives `last`,
// setting errno to `last_errno` when that is a failure.
struct FakeCall {
    int interruptions;
    long last;
    int last_errno = 0;
    int calls = 0;

    long operator()() {
        ++calls;
        if (calls <= interruptions) {
            errno = EINTR;
            return -1;
        }
        if (last == -1) errno = last_errno;
        return last;
    }
};

TEST(InterruptedCalls, EachInterruptionRunsTheCheckBeforeTheCallIsTakenUpAgain) {
    CountingCheck check;
    const CancellationScope scope(&CountingCheck::ask, &check);
    FakeCall call{3, 42};
    EXPECT_EQ(retry_interrupted(call), 42);
    EXPECT_EQ(call.calls, 4);
    EXPECT_EQ(check.asked, 3);
}

TEST(InterruptedCalls, AnotherFailureEndsTheCallWithItsErrno) {
    CountingCheck check;
    const CancellationScope scope(&CountingCheck::ask, &check);
    FakeCall call{2, -1, ENOENT};
    EXPECT_EQ(retry_interrupted(call), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(check.asked, 2);
}

TEST(InterruptedCalls, ACheckThatAsksToStopEndsTheCall) {
    CountingCheck check{0, true};
    const CancellationScope scope(&CountingCheck::ask, &check);
    FakeCall call{5, 0};
    EXPECT_THROW(retry_interrupted(call), Cancelled);
    EXPECT_EQ(call.calls, 1);
}

TEST(InterruptedCalls, WithoutACheckTheCallIsTakenUpAgain) {
    FakeCall call{2, 7};
    EXPECT_EQ(retry_interrupted(call), 7);
    EXPECT_EQ(call.calls, 3);
}

}  // namespace
}  // namespace tw
