// How one run of a query goes. Every caller but the tests keeps the
// defaults: the tests turn the shortcuts off to compare a shortcut's answer
// with the general run's, and ask which shortcut answered.
#pragma once

#include <string_view>
#include <vector>

namespace tw::cypher {

struct RunOptions {
    // Off: no shortcut rule is tried, every clause runs the general way.
    bool shortcuts = true;
    // When set, receives the name of each shortcut rule that answered, in
    // the order they did.
    std::vector<std::string_view>* shortcuts_taken = nullptr;
};

}  // namespace tw::cypher
