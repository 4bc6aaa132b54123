// Unit tests of the calculation language: tokens, parse failures, the
// operator tables, aggregates and the nesting bound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datatypes/value_text.h"
#include "error_of.h"
#include "graph/expr/calc_eval.h"
#include "graph/expr/calc_parser.h"
#include "graph/expr/calc_tokens.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using namespace test;

// The value of `text` with its variables a and b (in that slot order).
CalcOutcome eval(const std::string& text, std::vector<Value> context = {}) {
    const CalcProgram program = parse_calc_expression(text);
    // evaluate_for_contexts pulls its contexts through this callback, which calls `take` once for
    // each context; one call gives one context, the only count a plain expression accepts (see the
    // failure over four contexts below).
    return evaluate_for_contexts(*program.root, [&](auto&& take) { take(context); });
}

std::string eval_text(const std::string& text, std::vector<Value> context = {}) {
    const CalcOutcome outcome = eval(text, std::move(context));
    // A failure becomes "error: " plus its message, so the table cases compare values and failures
    // as one string.
    if (outcome.error) return "error: " + *outcome.error;
    return debug_text(outcome.value);
}

TEST(CalcTokens, NumbersNamesAndAbandonedText) {
    using Kind = CalcToken::Kind;
    const auto kinds = [](std::string_view text) {
        std::vector<Kind> out;
        for (const CalcToken& t : tokenize_calc_expression(text)) out.push_back(t.kind);
        return out;
    };
    // "1.2.3" splits into 1.2 and .3, and "5." and ".5" each count as a number, so with 007 read
    // as 7 the text gives five tokens.
    const auto numbers = tokenize_calc_expression("1.2.3 5. .5 007");
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_DOUBLE_EQ(numbers[0].number, 1.2);
    EXPECT_DOUBLE_EQ(numbers[1].number, 0.3);
    EXPECT_DOUBLE_EQ(numbers[4].number, 7.0);
    // Aggregate names match in any letter case, but only as whole words: count_x stays a name, and
    // a name may go on with non-ASCII letters.
    EXPECT_EQ(
        kinds("SUM Average count_x x_ü1"),
        (std::vector<Kind>{Kind::Aggregate, Kind::Aggregate, Kind::Identifier, Kind::Identifier}));
    EXPECT_EQ(tokenize_calc_expression("x_ü1")[0].text, "x_ü1");
    // A lone dot between spaces yields no token of its own.
    EXPECT_EQ(kinds("a . b"), (std::vector<Kind>{Kind::Identifier, Kind::Identifier}));
    // One character the tokenizer does not know empties the whole list, not just the rest of it.
    EXPECT_TRUE(kinds("a % b").empty());
    EXPECT_TRUE(kinds("üa").empty());  // a non-ASCII letter cannot start a name
}

TEST(CalcParser, Failures) {
    const auto parse_error = [](const std::string& text) {
        return error_of([&] { parse_calc_expression(text); });
    };
    EXPECT_EQ(parse_error(""), "Unexpected end of expression");
    EXPECT_EQ(parse_error("(a + b"), "Expected closing parenthesis");
    // A minus sign cannot open a factor, so negative literals need another spelling.
    EXPECT_EQ(parse_error("a * -1"), "Unexpected token in factor");
    EXPECT_EQ(parse_error("sum a"), "Expected opening parenthesis after aggregate function");
    EXPECT_EQ(parse_error("sum(a"), "Expected closing parenthesis after aggregate expression");
    EXPECT_EQ(parse_error("a b"), "Unexpected token after the end of the expression");
    // An aggregate call must be the whole expression; arithmetic around it is refused.
    EXPECT_EQ(parse_error("sum(a) + 1"), "Unexpected token after the end of the expression");
    EXPECT_EQ(parse_error(std::string(100000, '(')),
              "Expression nested too deeply (more than 256 levels)");
    std::string chain = "a";
    // A left-to-right chain of 100000 multiplications hits the same bound as deep parentheses, so
    // operator chains count toward the depth too.
    for (int i = 0; i < 100000; ++i) chain += "*a";
    EXPECT_EQ(parse_error(chain), "Expression nested too deeply (more than 256 levels)");
}

TEST(CalcParser, VariablesSortedOnceWithSlots) {
    const CalcProgram program = parse_calc_expression("b + a * b");
    // Variables are sorted and each kept once, which sets the slots: a takes 2 and b takes 3, so 3
    // + 2 * 3 gives 9.
    EXPECT_EQ(program.variables, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(eval_text("b + a * b", {I(2), I(3)}), "Int64(9)");
}

struct OperatorCase {
    const char* expression;
    std::vector<Value> context;  // a, b
    const char* expected;
};

class CalcOperators : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(CalcOperators, FollowTheTables) {
    EXPECT_EQ(eval_text(GetParam().expression, GetParam().context), GetParam().expected);
}

// UniqueId wraps at 2^32 (4294967295 + 2 is 1, 65536 * 65536 is 0, 0 - 1 is 4294967295) and Int64
// wraps too. Null added to a number yields that number, but beside a string the addition fails
// while - and * give Null. Division always yields Float64, a literal is Float64 and an unset
// variable is Null.
INSTANTIATE_TEST_SUITE_P(
    Tables, CalcOperators,
    ::testing::Values(
        OperatorCase{"a + b", {U(4294967295u), U(2)}, "UniqueId(1)"},
        OperatorCase{"a * b", {U(65536), U(65536)}, "UniqueId(0)"},
        OperatorCase{"a - b", {U(0), U(1)}, "UniqueId(4294967295)"},
        OperatorCase{"a + b", {I(INT64_MAX), I(1)}, "Int64(-9223372036854775808)"},
        OperatorCase{"a * b", {I(INT64_MIN), I(-1)}, "Int64(-9223372036854775808)"},
        OperatorCase{"a + b", {I(1), F(0.5)}, "Float64(1.5)"},
        OperatorCase{"a + b", {U(1), I(1)}, "error: Cannot add values: UniqueId(1) and Int64(1)"},
        OperatorCase{"a + b", {Null(), U(3)}, "UniqueId(3)"},
        OperatorCase{"a + b", {Null(), S("x")}, "error: Cannot add values: Null and String(\"x\")"},
        OperatorCase{"a - b", {Null(), S("x")}, "Null"},
        OperatorCase{"a - b", {I(5), Null()}, "Int64(5)"},
        OperatorCase{"a * b", {S("x"), Null()}, "Null"},
        OperatorCase{
            "a * b", {B(true), I(2)}, "error: Cannot multiply values: Boolean(true) and Int64(2)"},
        OperatorCase{"a / b", {S("x"), F(-0.0)}, "Null"},
        OperatorCase{"a / b", {I(7), I(2)}, "Float64(3.5)"},
        OperatorCase{"a / b", {U(7), U(2)}, "Float64(3.5)"},
        OperatorCase{
            "a / b", {U(7), I(2)}, "error: Cannot divide values: UniqueId(7) and Int64(2)"},
        OperatorCase{"a / b", {Null(), I(2)}, "Null"},
        OperatorCase{
            "a / b", {S("x"), I(2)}, "error: Cannot divide values: String(\"x\") and Int64(2)"},
        OperatorCase{"1", {}, "Float64(1.0)"}, OperatorCase{"a", {}, "Null"}));

TEST(CalcAggregates, OverManyContexts) {
    // Only 2 and 4.0 are numbers here: count is 2, mean (2 + 4) / 2 is 3, and std is 1.0 because
    // each lies 1 from the mean with the squares divided by the count.
    const std::vector<std::vector<Value>> contexts = {{I(2)}, {S("x")}, {F(4.0)}, {Null()}};
    const auto over = [&](const std::string& text) {
        const CalcProgram p = parse_calc_expression(text);
        return evaluate_for_contexts(*p.root, [&](auto&& take) {
            for (const auto& context : contexts) take(context);
        });
    };
    EXPECT_EQ(debug_text(over("std(a)").value), "Float64(1.0)");
    EXPECT_EQ(debug_text(over("count(a)").value), "Float64(2.0)");
    EXPECT_EQ(debug_text(over("mean(a)").value), "Float64(3.0)");
    EXPECT_EQ(*over("a").error, "Expected single object for non-aggregate expression");
}

TEST(CalcAggregates, MinAndMaxPassOverNaNButNaNAloneStaysNaN) {
    // Each number becomes a one-variable context, fed one call of `take` per number.
    const auto over = [](const std::string& text, std::vector<double> numbers) {
        const CalcProgram p = parse_calc_expression(text);
        return evaluate_for_contexts(*p.root, [&](auto&& take) {
            for (double x : numbers) take(std::vector<Value>{F(x)});
        });
    };
    // NaN is passed over while another number is present, so {NaN, 3, 1} gives 1.
    EXPECT_EQ(over("min(a)", {kNaN, 3.0, 1.0}).value.as_float64(), 1.0);
    EXPECT_TRUE(std::isnan(over("min(a)", {kNaN}).value.as_float64()));
    EXPECT_TRUE(std::isnan(over("max(a)", {kNaN, kNaN}).value.as_float64()));
    // With no contexts at all, max yields Null while sum yields 0.0.
    EXPECT_TRUE(over("max(a)", {}).value.is_null());
    EXPECT_EQ(over("sum(a)", {}).value.as_float64(), 0.0);
}

TEST(CalcEval, NestedAggregateFailsOnItsOwn) {
    const CalcProgram program = parse_calc_expression("sum(a)");
    Value out;
    std::string error;
    // Calling the single-context evaluator on an aggregate root fails, reporting through the error
    // argument and a false return instead of a throw.
    EXPECT_FALSE(evaluate_calc_expr(*program.root, {}, out, error));
    EXPECT_EQ(error, "Nested aggregates not supported");
}

}  // namespace
}  // namespace tw
