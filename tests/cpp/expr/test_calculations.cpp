// Unit tests of the selection calculations that need no Python: the joined
// texts of child lists and unique values, the group statistics and the
// aggregates over a whole type.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value_text.h"
#include "error_of.h"
#include "graph/expr/calculation.h"
#include "graph/query/children_lists.h"
#include "graph/query/filter_engine.h"
#include "graph/query/property_statistics.h"
#include "graph/query/unique_values.h"
#include "value_shorthands.h"

namespace tw {
namespace {

using test::B;
using test::F;
using test::I;
using test::kNaN;
using test::Null;
using test::S;
using test::U;

TEST(JoinValuesTruncated, StaysWithinMaxLengthOnCharacterBoundaries) {
    const std::vector<std::string> texts = {"alpha", "beta", "gamma"};
    EXPECT_EQ(join_values_truncated(texts, std::nullopt), "alpha, beta, gamma");
    EXPECT_EQ(join_values_truncated(texts, 18), "alpha, beta, gamma");
    EXPECT_EQ(join_values_truncated(texts, 10), "alpha, ...");
    EXPECT_EQ(join_values_truncated(texts, 2), "..");
    EXPECT_EQ(join_values_truncated({"\xc3\xa9\xc3\xa9\xc3\xa9"}, 4), "...");
    EXPECT_EQ(join_values_truncated({"\xc3\xa9\xc3\xa9\xc3\xa9"}, 5), "\xc3\xa9...");
    EXPECT_EQ(join_values_truncated({}, 0), "");
}

TEST(JoinUniqueValues, SortsDisplayTextsOnceAndCuts) {
    UniqueValueGroup group{"P", {S("b"), I(1), F(1.0), S("1"), S("a")}, 3};
    EXPECT_EQ(join_unique_values(group, std::nullopt), "1, 1.00, a, b");
    testing::internal::CaptureStdout();
    EXPECT_EQ(join_unique_values(group, 2), "1, 1.00");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: Truncating value list from 4 to 2 items for parent: P\n");
}

class GroupStatistics : public ::testing::Test {
  protected:
    void SetUp() override {
        const NameId type = graph.intern("T");
        const NameId v = graph.intern("v");
        const std::vector<Value> values = {I(10), S("n/a"), F(kNaN), S(""), S("2.5")};
        for (size_t i = 0; i < values.size(); ++i) {
            const NodeIndex n = graph.add_node(type, I(int64_t(i)), S("t"));
            graph.set_node_property(n, v, values[i]);
        }
    }
    PropertyStatistics only(std::vector<NodeIndex> nodes) {
        CurrentSelection selection;
        selection.current_level().add_selection(std::nullopt, std::move(nodes));
        auto records = compute_group_statistics(graph, selection, "v", std::nullopt);
        EXPECT_EQ(records.size(), 1u);
        return records.front();
    }
    DirGraph graph;
};

TEST_F(GroupStatistics, AverageOverNumericValuesOnly) {
    const PropertyStatistics s = only({0, 1, 4, 3, 99});
    EXPECT_EQ(s.children_count, 5u);
    EXPECT_EQ(s.valid_count, 3u);  // the empty text and the stale entry are not usable
    EXPECT_EQ(s.value_type, "mixed");
    EXPECT_DOUBLE_EQ(*s.sum, 12.5);
    EXPECT_DOUBLE_EQ(*s.avg, 6.25);
    EXPECT_DOUBLE_EQ(*s.min, 2.5);
    EXPECT_DOUBLE_EQ(*s.max, 10.0);
}

TEST_F(GroupStatistics, NaNAloneGivesNaNBounds) {
    const PropertyStatistics s = only({2});
    EXPECT_EQ(s.value_type, "float64");
    EXPECT_TRUE(std::isnan(*s.min));
    EXPECT_TRUE(std::isnan(*s.max));
    EXPECT_TRUE(std::isnan(*s.avg));
}

// Nodes of type P whose property v holds every kind of cell and w numbers
// whose sum any other order changes, with free and refilled rows.
class AggregateAgreement : public ::testing::Test {
  protected:
    void SetUp() override {
        const NameId type = graph.intern("P");
        const std::vector<Value> mixed = {I(-3), S("2.5"), Null(), F(kNaN), S("x"), B(true), U(7)};
        const std::vector<double> rounding = {1e16, 1.0, -1e16, 0.1, 3.0, 1e-3};
        for (size_t i = 0; i < 30; ++i) {
            const NodeIndex n = graph.add_node(type, I(int64_t(i)), S("t"));
            if (i % 8 != 7) graph.set_node_property(n, v, mixed[i % mixed.size()]);
            if (i % 9 != 8) {
                graph.set_node_property(n, w, F(rounding[i % rounding.size()] * double(i + 1)));
            }
            nodes.push_back(n);
        }
        other = graph.add_node(graph.intern("Q"), I(50), S("q"));
        graph.set_node_property(other, w, F(2.0));
        in_rows = nodes;
    }

    // Frees two rows of P and fills one again (its node takes the slot
    // vacated last): the rows stop being consecutive nodes.
    void remove_and_refill() {
        ASSERT_TRUE(graph.remove_node(nodes[4]));
        ASSERT_TRUE(graph.remove_node(nodes[11]));
        graph.set_node_property(graph.add_node(graph.intern("P"), I(99), S("t")), w, F(-7e15));
        in_rows.clear();
        for (NodeIndex n : graph.node_table(graph.node_table_index(nodes[0])).row_node) {
            if (n != kNoIndex) in_rows.push_back(n);
        }
        ASSERT_EQ(in_rows.size(), 29u);
    }

    // The calculation's values over a level of the given groups, in order.
    std::vector<Value> calculate(const std::vector<std::vector<NodeIndex>>& groups,
                                 const std::string& expression) {
        record.selection = std::make_shared<CurrentSelection>();
        for (size_t g = 0; g < groups.size(); ++g) {
            const std::optional<NodeIndex> parent =
                groups.size() == 1 ? std::nullopt : std::optional<NodeIndex>(NodeIndex(g));
            record.selection->current_level().add_selection(parent, groups[g]);
        }
        CalculateOutcome outcome = calculate_step(record, {expression, std::nullopt, std::nullopt});
        std::vector<Value> values;
        for (const auto& result : std::get<GroupValues>(outcome).values) {
            values.push_back(result.value);
        }
        return values;
    }

    static void expect_same_bits(const Value& a, const Value& b, const std::string& what) {
        ASSERT_EQ(a.kind(), b.kind()) << what;
        if (a.kind() != ValueKind::Float64) return;
        EXPECT_EQ(std::bit_cast<uint64_t>(a.as_float64()), std::bit_cast<uint64_t>(b.as_float64()))
            << what << ": " << a.as_float64() << " against " << b.as_float64();
    }

    static std::vector<std::string> expressions() {
        std::vector<std::string> all;
        for (const char* function : {"sum", "mean", "std", "min", "max", "count"}) {
            for (const char* variable : {"v", "w", "absent_everywhere"}) {
                all.push_back(std::string(function) + "(" + variable + ")");
            }
        }
        return all;
    }

    GraphRecord record;
    DirGraph& graph = *record.inner;
    const NameId v = graph.intern("v");
    const NameId w = graph.intern("w");
    std::vector<NodeIndex> nodes;    // as added; after remove_and_refill [4] is vacant
    std::vector<NodeIndex> in_rows;  // the live rows of P, in row order
    NodeIndex other = kNoIndex;      // of type Q
};

// A type's column read row by row against the same nodes read one by one (a
// stale entry keeps the level from being the table's rows).
TEST_F(AggregateAgreement, ReadingTheColumnAgreesWithReadingEachNode) {
    remove_and_refill();
    std::vector<NodeIndex> with_stale = in_rows;
    with_stale.push_back(nodes[4]);  // vacant: read one by one, it adds nothing
    for (const std::string& expression : expressions()) {
        expect_same_bits(calculate({in_rows}, expression).at(0),
                         calculate({with_stale}, expression).at(0), expression);
    }
    double in_order = 0.0;
    for (NodeIndex n : in_rows) {
        if (const Value* x = graph.node_property(n, w)) in_order += x->as_float64();
    }
    EXPECT_EQ(calculate({in_rows}, "sum(w)").at(0).as_float64(), in_order);
}

// Each group of a level aggregated on its own: one collector serving every
// group in turn carries nothing from one to the next, and cells are found
// alike whether the rows are consecutive nodes or not.
TEST_F(AggregateAgreement, EveryGroupAgreesWithItsListAlone) {
    for (const bool removed : {false, true}) {
        if (removed) remove_and_refill();
        const std::vector<std::vector<NodeIndex>> groups = {
            {in_rows.begin(), in_rows.begin() + 12},
            {removed ? nodes[4] : 9999},  // a stale entry only: its group has no result
            {in_rows.rbegin(), in_rows.rbegin() + 9},
            {in_rows[20], other, 9999, in_rows[3]},
            {in_rows.begin() + 5, in_rows.end()},
        };
        for (const std::string& expression : expressions()) {
            const std::vector<Value> together = calculate(groups, expression);
            ASSERT_EQ(together.size(), groups.size() - 1);
            for (size_t g = 0, r = 0; g < groups.size(); ++g) {
                if (g == 1) continue;
                expect_same_bits(together[r++], calculate({groups[g]}, expression).at(0),
                                 expression + " group " + std::to_string(g) +
                                     (removed ? " after removals" : ""));
            }
        }
    }
}

// A level selected by type walks the table without comparing its list while
// the store's rows are as it saw them; after a change it is read like any
// list. Either way it agrees with the same list given plainly.
TEST_F(AggregateAgreement, NotedTypeLevelAgreesWithThePlainList) {
    for (const char* change : {"none", "set property", "remove and refill", "append"}) {
        auto noted = std::make_shared<CurrentSelection>();
        ConditionMap type;
        add_condition(type, "type", FilterCondition::compare(ConditionOp::Equals, S("P")));
        filter_selection(graph, *noted, type, std::nullopt, std::nullopt);
        const std::string what = change;
        // Once rows were freed under it, the type list names stale nodes.
        EXPECT_EQ(noted->current_level().rows_note().has_value(), what != "append") << what;
        const std::vector<NodeIndex> list = noted->current_level().get_all_nodes();
        if (what == "set property") graph.set_node_property(nodes[2], w, F(1e300));
        if (what == "remove and refill") remove_and_refill();
        if (what == "append") {
            graph.set_node_property(graph.add_node(graph.intern("P"), I(77), S("t")), w, F(5));
        }
        for (const std::string& expression : expressions()) {
            record.selection = noted;
            CalculateOutcome outcome =
                calculate_step(record, {expression, std::nullopt, std::nullopt});
            const Value value = std::get<GroupValues>(outcome).values.at(0).value;
            expect_same_bits(value, calculate({list}, expression).at(0), what + ": " + expression);
        }
    }
}

// Columns that the walks specialised by function could read otherwise than
// reading each node: NaN first, last or alone, no number, integers beyond
// 2^53, identifiers, numeric text, signed zeros in both orders, every kind
// at once, and a column long enough to be compared with its list block by
// block. Each is read as a whole type, with a freed and refilled row, and
// with a list that leaves row order part-way; a stale entry put first makes
// the same list be read node by node.
TEST_F(AggregateAgreement, ColumnWalksAgreeWithReadingEachNode) {
    const Value unset = Value::absent();  // the node lacks the property
    std::vector<Value> long_column;
    for (int64_t i = 0; i < 10000; ++i) {
        long_column.push_back(i % 97 == 5 ? S("0.1") : F(double(i % 13) * 0.1 + 1e-7 * double(i)));
    }
    const std::vector<std::pair<std::string, std::vector<Value>>> columns = {
        {"NaN first", {F(kNaN), F(2.0), F(-1.5), F(0.25)}},
        {"NaN last", {F(2.0), F(-1.5), F(0.25), F(kNaN)}},
        {"NaN only", {F(kNaN), unset, Null()}},
        {"no number", {Null(), unset, S("x"), B(false), Value::date(3)}},
        {"none has it", {unset, unset, unset}},
        {"beyond 2^53", {I((int64_t(1) << 53) + 1), I(INT64_MIN), I(INT64_MAX), I(3)}},
        {"identifiers", {U(7), U(UINT32_MAX), F(0.5), U(0)}},
        {"numeric text", {S("2.5"), S("x"), S("1e300"), S("-0"), I(1), S("nan")}},
        {"zero then minus zero", {F(0.0), F(-0.0), F(1.0), F(-0.0), F(0.0)}},
        {"minus zero then zero", {F(-0.0), F(0.0), F(-1.0), F(0.0), F(-0.0)}},
        {"every kind", {I(-3), S("2.5"), Null(), F(kNaN), S("x"), B(true), U(7), unset, F(1e16)}},
        {"long", long_column},
    };
    std::vector<std::string> expressions;
    for (const char* function : {"sum", "mean", "avg", "average", "std", "min", "max", "count"}) {
        expressions.push_back(std::string(function) + "(v)");
    }
    const NodeIndex stale = 999999;
    for (size_t c = 0; c < columns.size(); ++c) {
        const auto& [name, cells] = columns[c];
        const NameId type = graph.intern("C" + std::to_string(c));
        std::vector<NodeIndex> added;
        for (size_t i = 0; i < cells.size(); ++i) {
            added.push_back(graph.add_node(type, I(int64_t(1000 + i)), S("c")));
            if (!cells[i].is_absent()) graph.set_node_property(added.back(), v, cells[i]);
        }
        for (const bool refilled : {false, true}) {
            if (refilled) {
                ASSERT_TRUE(graph.remove_node(added[1]));
                graph.set_node_property(graph.add_node(type, I(999), S("c")), v, F(-0.0));
            }
            std::vector<NodeIndex> rows;
            for (NodeIndex n : graph.node_table(graph.node_table_index(added[0])).row_node) {
                if (n != kNoIndex) rows.push_back(n);
            }
            std::vector<NodeIndex> leaving_order = rows;
            const size_t swap = std::min<size_t>(rows.size() - 2, 5000);
            std::swap(leaving_order[swap], leaving_order[swap + 1]);
            for (const std::vector<NodeIndex>& list : {rows, leaving_order}) {
                std::vector<NodeIndex> one_by_one = {stale};
                one_by_one.insert(one_by_one.end(), list.begin(), list.end());
                for (const std::string& expression : expressions) {
                    expect_same_bits(calculate({list}, expression).at(0),
                                     calculate({one_by_one}, expression).at(0),
                                     name + " " + expression + (refilled ? " refilled" : "") +
                                         (&list == &rows ? "" : " leaving order"));
                }
            }
        }
    }
}

// The aggregate names `calculate` answers to, in any letter case, and the
// names it refuses, Cypher's collect among them.
struct AggregateNameCase {
    std::string expression;
    std::string outcome;
};

std::string failure(const std::string& expression, const std::string& message) {
    return "Error evaluating expression '" + expression + "': " + message;
}

AggregateNameCase refused(const std::string& expression, const std::string& name) {
    return {expression, failure(expression, "Unknown aggregate function '" + name +
                                                "'. Supported functions are: sum, mean, avg, "
                                                "std, min, max, count")};
}

// A bare name that does not parse (a no-break space stops the tokens) gets
// the hint to add parentheses when it looks like a function: an aggregate,
// or a statistic users try; collect does not.
AggregateNameCase bare(const std::string& expression, bool hinted) {
    return {
        expression,
        failure(expression, hinted ? "Function '" + expression + "' requires parentheses. Try '" +
                                         expression + "(property)' instead."
                                   : "Failed to parse expression: Unexpected end of "
                                     "expression. Check for syntax errors or case "
                                     "sensitivity in function names (use 'sum', not "
                                     "'SUM').")};
}

class CalculateAggregateNames : public ::testing::TestWithParam<AggregateNameCase> {
  protected:
    // The aggregate of v = 2, "x", 4.0 and a node without v, or the failure.
    static std::string outcome_of(const std::string& expression) {
        GraphRecord record;
        DirGraph& graph = *record.inner;
        const NameId type = graph.intern("P");
        const NameId v = graph.intern("v");
        std::vector<NodeIndex> nodes;
        for (const Value& value : {I(2), S("x"), F(4.0)}) {
            nodes.push_back(graph.add_node(type, I(int64_t(nodes.size())), S("t")));
            graph.set_node_property(nodes.back(), v, value);
        }
        nodes.push_back(graph.add_node(type, I(9), S("t")));
        record.selection->current_level().add_selection(std::nullopt, nodes);
        std::string value;
        const std::string error = test::error_of([&] {
            const CalculateOutcome outcome =
                calculate_step(record, {expression, std::nullopt, std::nullopt});
            value = debug_text(std::get<GroupValues>(outcome).values.at(0).value);
        });
        return error.empty() ? value : error;
    }
};

TEST_P(CalculateAggregateNames, AnswerOrRefuse) {
    EXPECT_EQ(outcome_of(GetParam().expression), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CalculateAggregateNames,
    ::testing::Values(
        AggregateNameCase{"sum(v)", "Float64(6.0)"}, AggregateNameCase{"SUM(v)", "Float64(6.0)"},
        AggregateNameCase{"mean(v)", "Float64(3.0)"}, AggregateNameCase{"Avg(v)", "Float64(3.0)"},
        AggregateNameCase{"AVERAGE(v)", "Float64(3.0)"},
        AggregateNameCase{"std(v)", "Float64(1.0)"}, AggregateNameCase{"min(v)", "Float64(2.0)"},
        AggregateNameCase{"MAX(v)", "Float64(4.0)"}, AggregateNameCase{"Count(v)", "Float64(2.0)"},
        refused("collect(v)", "collect"), refused("Median(v)", "median"),
        refused("stDev(v)", "stdev"), refused("stddev(v)", "stddev"), refused("var(v)", "var"),
        refused("variance(v)", "variance"), bare("Count", true), bare("\u00a0average", true),
        bare("\u00a0median", true), bare("\u00a0VARIANCE", true), bare("\u00a0collect", false),
        bare("\u00a0stdevs", false)));

}  // namespace
}  // namespace tw
