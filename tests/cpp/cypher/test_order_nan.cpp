// ORDER BY over keys that hold NaN: a NaN is the largest number, after every
// number ascending and before them descending, nulls first ascending. The
// top-rows shortcut, the limited sort and the full sort give the same order,
// with shortcuts on and off (as FastPathAgrees toggles them); many NaNs sort
// completely, under the sanitizers too (make test-asan).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/cypher/cypher_query.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

// N nodes of id i with f = kValues[i] (absent: no f) and g = i % 3 == 2 ? 2 : 1.
const std::vector<Value> kValues = {F(kNaN),         F(2.0), F(kNaN),  F(0.5), F(4.0),
                                    Value::absent(), I(3),   F(-kInf), F(kInf)};

DirGraph make_graph() {
    DirGraph g;
    const NameId type = g.intern("N");
    const NameId f = g.intern("f");
    const NameId second = g.intern("g");
    for (size_t i = 0; i < kValues.size(); ++i) {
        const NodeIndex n =
            g.add_node(type, I(static_cast<int64_t>(i)), S("n" + std::to_string(i)));
        if (!kValues[i].is_absent()) g.set_node_property(n, f, kValues[i]);
        if (!kValues[i].is_absent()) g.set_node_property(n, second, I(i % 3 == 2 ? 2 : 1));
    }
    g.rebuild_type_indices();
    return g;
}

struct QueryRun {
    std::vector<int64_t> ids;
    std::vector<std::string_view> rules;
};

QueryRun run(const DirGraph& g, const std::string& text, bool shortcuts) {
    QueryRun out;
    RunOptions options;
    options.shortcuts = shortcuts;
    options.shortcuts_taken = &out.rules;
    PreparedQuery prepared = prepare_query(text);
    const CypherOutcome outcome = run_query(g, prepared, {}, options);
    for (size_t r = 0; r < outcome.result.row_count(); ++r) {
        out.ids.push_back(outcome.result.at(r, 0).as_int64());
    }
    return out;
}

struct Case {
    const char* query;
    std::vector<int64_t> ids;
    const char* rule;  // the shortcut that answers with shortcuts on, or ""
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.query;
}

class OrderByNan : public ::testing::TestWithParam<Case> {};

TEST_P(OrderByNan, SameOrderWithAndWithoutShortcuts) {
    static const DirGraph g = make_graph();
    const Case& c = GetParam();
    const QueryRun fast = run(g, c.query, true);
    const QueryRun slow = run(g, c.query, false);
    EXPECT_EQ(fast.ids, c.ids) << c.query;
    EXPECT_EQ(slow.ids, c.ids) << c.query;
    const bool shortcut_taken =
        std::find(fast.rules.begin(), fast.rules.end(), c.rule) != fast.rules.end();
    if (*c.rule) {
        EXPECT_TRUE(shortcut_taken) << c.query;
    }
    EXPECT_TRUE(slow.rules.empty()) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, OrderByNan,
    ::testing::Values(
        // the top rows of one typed node
        Case{"MATCH (n:N) RETURN n.id ORDER BY n.f LIMIT 9",
             {5, 7, 3, 1, 6, 4, 8, 0, 2},
             "top_rows"},
        Case{"MATCH (n:N) RETURN n.id ORDER BY n.f ASC LIMIT 7", {5, 7, 3, 1, 6, 4, 8}, "top_rows"},
        Case{"MATCH (n:N) RETURN n.id ORDER BY n.f DESC LIMIT 9",
             {0, 2, 8, 4, 6, 1, 3, 7, 5},
             "top_rows"},
        Case{"MATCH (n:N) RETURN n.id ORDER BY n.f DESC LIMIT 3", {0, 2, 8}, "top_rows"},
        Case{"MATCH (n:N) WHERE n.f IS NOT NULL RETURN n.id AS id, n.f AS f ORDER BY f "
             "SKIP 5 LIMIT 3",
             {8, 0, 2},
             "top_rows"},
        Case{"MATCH (n:N) RETURN n.id ORDER BY n.f, n.g DESC LIMIT 9",
             {5, 7, 3, 1, 6, 4, 8, 2, 0},
             "top_rows"},
        Case{"MATCH (n:N) RETURN n.id ORDER BY n.f DESC, n.g DESC LIMIT 2", {2, 0}, "top_rows"},
        // the general way, limited and whole
        Case{"MATCH (n:N) WITH n, 1 AS one RETURN n.id ORDER BY n.f LIMIT 8",
             {5, 7, 3, 1, 6, 4, 8, 0},
             ""},
        Case{
            "MATCH (n:N) WITH n, 1 AS one RETURN n.id ORDER BY n.f DESC LIMIT 4", {0, 2, 8, 4}, ""},
        Case{"MATCH (n:N) RETURN n.id ORDER BY n.f", {5, 7, 3, 1, 6, 4, 8, 0, 2}, ""},
        Case{"MATCH (n:N) RETURN n.id ORDER BY n.f DESC", {0, 2, 8, 4, 6, 1, 3, 7, 5}, ""},
        Case{
            "MATCH (n:N) RETURN n.id ORDER BY n.f DESC, n.g DESC", {2, 0, 8, 4, 6, 1, 3, 7, 5}, ""},
        Case{"MATCH (n:N) WITH n ORDER BY n.f, n.g DESC RETURN n.id",
             {5, 7, 3, 1, 6, 4, 8, 2, 0},
             ""}));

// Thousands of rows, a third of them NaN, sorted whole and cut by LIMIT
// through the shortcut and the general way.
TEST(OrderByNanMany, EveryNumberInOrderAndTheNansTogether) {
    DirGraph g;
    const NameId type = g.intern("N");
    const NameId f = g.intern("f");
    const int64_t count = 5000;
    for (int64_t i = 0; i < count; ++i) {
        const NodeIndex n = g.add_node(type, I(i), S("n"));
        const int64_t x = (i * 7919) % 211 - 100;
        g.set_node_property(n, f, i % 3 == 0 ? F(kNaN) : i % 3 == 1 ? I(x) : F(x + 0.5));
    }
    g.rebuild_type_indices();
    auto key = [&](int64_t id) {
        const int64_t x = (id * 7919) % 211 - 100;
        return id % 3 == 0 ? std::nan("") : id % 3 == 1 ? double(x) : x + 0.5;
    };
    for (const char* direction : {"", " DESC"}) {
        for (const char* limit : {"", " LIMIT 4000", " LIMIT 1500", " LIMIT 10"}) {
            for (const bool shortcuts : {true, false}) {
                const std::string query =
                    std::string("MATCH (n:N) RETURN n.id ORDER BY n.f") + direction + limit;
                const std::vector<int64_t> ids = run(g, query, shortcuts).ids;
                ASSERT_FALSE(ids.empty()) << query;
                const bool descending = *direction != '\0';
                for (size_t i = 1; i < ids.size(); ++i) {
                    const double x = key(ids[i - 1]);
                    const double y = key(ids[i]);
                    if (std::isnan(x) && std::isnan(y)) {
                        ASSERT_LT(ids[i - 1], ids[i]) << query;  // ties keep the input order
                    } else if (descending) {
                        ASSERT_TRUE(std::isnan(x) || (!std::isnan(y) && x >= y)) << query << i;
                    } else {
                        ASSERT_TRUE(std::isnan(y) || (!std::isnan(x) && x <= y)) << query << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tw::cypher
