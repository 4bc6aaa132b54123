// A catch-all that does not rethrow lets a thread that is being ended go on
// unwinding, and keeps every other exception.
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "datatypes/forced_unwind.h"

namespace tw {
namespace {

struct Outcome {
    bool handled = false;
    bool cleaned_up = false;
    bool after = false;
};

struct Cleanup {
    Outcome& outcome;
    ~Cleanup() { outcome.cleaned_up = true; }
};

// Runs `body` inside a handler that swallows what rethrow_forced_unwind returns for.
template <class Body>
void swallowing(Outcome& outcome, Body body) {
    try {
        const Cleanup cleanup{outcome};
        body();
    } catch (...) {
        rethrow_forced_unwind();
        outcome.handled = true;
    }
    outcome.after = true;
}

void* ended_thread(void* context) {
    swallowing(*static_cast<Outcome*>(context), [] { pthread_exit(nullptr); });
    return nullptr;
}

TEST(ForcedUnwind, AThreadEndedInsideACatchAllEndsWithItsCleanupsRun) {
    Outcome outcome;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &ended_thread, &outcome), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_TRUE(outcome.cleaned_up);
    EXPECT_FALSE(outcome.handled);
    EXPECT_FALSE(outcome.after);
}

TEST(ForcedUnwind, AnyOtherExceptionStaysWithTheHandler) {
    Outcome outcome;
    swallowing(outcome, [] { throw std::runtime_error("x"); });
    EXPECT_TRUE(outcome.handled && outcome.cleaned_up && outcome.after);
    Outcome plain;
    swallowing(plain, [] { throw 7; });
    EXPECT_TRUE(plain.handled && plain.after);
}

}  // namespace
}  // namespace tw
