// How one run of a query goes. Every caller but the tests keeps the
// defaults: the tests turn the shortcuts off to compare a shortcut's answer
// with the general run's, and ask which shortcut answered; and they turn
// the row chains off to compare rows handed on as they are made with the
// rows of clauses that each make all of theirs first.
#pragma once

#include <string_view>
#include <vector>

namespace tw::cypher {

struct RunOptions {
    // Off: no shortcut rule is tried, every clause runs the general way.
    bool shortcuts = true;
    // Off: every clause makes all its rows before the next one starts
    // (row_chain.h), shortcut rules aside.
    bool row_chains = true;
    // When set, receives the name of each shortcut rule that answered, in
    // the order they did.
    std::vector<std::string_view>* shortcuts_taken = nullptr;
};

}  // namespace tw::cypher
