// System calls on files that a signal may cut short. Each is taken up again
// after EINTR, as the interpreter's own file functions do, once the
// cancellation check has had its turn: the signal's handlers run then, and
// one that asks to stop ends the work with its exception.
#pragma once

#include <cerrno>

#include "datatypes/cancellation.h"

namespace tw {

// Runs `call` (a system call returning -1 and setting errno on failure) until
// it ends other than by EINTR; errno is the call's own after a failure.
template <class Call>
auto retry_interrupted(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
        check_cancellation_now();
    }
}

}  // namespace tw
