// The aggregates of RETURN and WITH, by name, over a small store.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "datatypes/value_text.h"
#include "error_of.h"
#include "graph/cypher/cypher_query.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using namespace test;

// The names Cypher aggregates with, in any letter case, over the ids 0, 1, 2
// and the names a, b, c; `calculate`'s other names are no functions here.
TEST(CypherAggregateFunctions, AnswerToTheirNames) {
    DirGraph graph;
    const NameId person = graph.intern("Person");
    for (int64_t i = 0; i < 3; ++i) {
        graph.add_node(person, I(i), S(std::string(1, static_cast<char>('a' + i))));
    }
    graph.rebuild_type_indices();
    const TextMap<Value> params;
    const std::pair<const char*, const char*> cases[] = {
        {"count(n.id)", "Int64(3)"},
        {"COUNT(*)", "Int64(3)"},
        {"Sum(n.id)", "Float64(3.0)"},
        {"avg(n.id)", "Float64(1.0)"},
        {"MEAN(n.id)", "Float64(1.0)"},
        {"average(n.id)", "Float64(1.0)"},
        {"std(n.id)", "Float64(1.0)"},
        {"Min(n.id)", "Int64(0)"},
        {"max(n.id)", "Int64(2)"},
        {"collect(n.name)", R"(String("[\"a\", \"b\", \"c\"]"))"},
        {"median(n.id)", "Cypher execution error: Unknown function: median"},
        {"stDev(n.id)", "Cypher execution error: Unknown function: stDev"},
        {"stddev(n.id)", "Cypher execution error: Unknown function: stddev"},
        {"variance(n.id)", "Cypher execution error: Unknown function: variance"},
    };
    for (const auto& [call, outcome] : cases) {
        std::string value;
        const std::string error = error_of([&] {
            PreparedQuery prepared =
                prepare_query("MATCH (n) RETURN " + std::string(call) + " AS x");
            value = debug_text(run_query(graph, prepared, params).result.at(0, 0));
        });
        EXPECT_EQ(error.empty() ? value : error, outcome) << call;
    }
}

}  // namespace
}  // namespace tw::cypher
