// Parsing calculation expressions: number literals, property names, the
// four operators with the usual precedence (left-associative), parentheses,
// and one aggregate call around the whole expression, as in
// sum(price * quantity).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graph/expr/calc_expr.h"

namespace tw {

struct CalcProgram {
    std::unique_ptr<CalcExpr> root;
    // The variable names, ascending by bytes, each once; a Variable node's
    // slot is its name's position here.
    std::vector<std::string> variables;
};

// Fails with value_error carrying the parser's message: "Unexpected end of
// expression", "Expected closing parenthesis", "Unexpected token in factor",
// "Expected opening parenthesis after aggregate function", "Expected closing
// parenthesis after aggregate expression", "Unexpected token after the end
// of the expression" or "Expression nested too deeply (more than 256
// levels)".
CalcProgram parse_calc_expression(std::string_view text);

}  // namespace tw
