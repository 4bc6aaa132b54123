// The message of the expected failure a call raises, for tests of messages.
#pragma once

#include <string>

#include "datatypes/errors.h"

namespace tw::test {

// The message of the tw::Error that `fn` throws; empty when it throws none.
template <class Fn>
std::string error_of(Fn&& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

}  // namespace tw::test
