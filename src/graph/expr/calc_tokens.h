// The tokens of the calculation language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "graph/expr/aggregate_functions.h"

namespace tw {

struct CalcToken {
    enum class Kind : uint8_t {
        Number,
        Identifier,
        Plus,
        Minus,
        Multiply,
        Divide,
        LParen,
        RParen,
        Aggregate
    };
    Kind kind = Kind::Number;
    double number = 0.0;                           // Number
    std::string text;                              // Identifier, as written
    const AggregateFunction* aggregate = nullptr;  // Aggregate
};

// Blanks, tabs and line breaks separate tokens. A number is digits with at
// most one "."; a name starts with an ASCII letter or "_" and goes on with
// "_" and Unicode letters and digits, and is an Aggregate token when it
// names an aggregate function in any letter case. Any other character ends
// tokenising with no token at all, so that parsing reports the end of input.
std::vector<CalcToken> tokenize_calc_expression(std::string_view text);

}  // namespace tw
