// A WHERE equality that the id index or a property index answers, and a
// MERGE by an indexed property, work on the nodes the index names only. The
// work is measured by the cancellation checks a run asks, one per few
// thousand units of work: a looked-up run asks as few of them on a type four
// times as large, while the same query written so that no lookup can serve
// it (the equality inside an OR; the MERGE without the index) asks for every
// node of the type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "datatypes/cancellation.h"
#include "graph/cypher/cypher_query.h"
#include "value_shorthands.h"

namespace tw::cypher {
namespace {

using test::I;
using test::S;

struct CountingCheck {
    int asked = 0;

    static bool ask(void* context) {
        ++static_cast<CountingCheck*>(context)->asked;
        return false;
    }
};

// `n` nodes of P with ids 0 .. n - 1 and k = 2 id (indexed), each linked by
// R to the next; the type's id index built, as a first lookup builds it.
std::unique_ptr<DirGraph> chain(int n, bool indexed) {
    auto graph = std::make_unique<DirGraph>();
    const NameId type = graph->intern("P");
    const NameId k = graph->intern("k");
    NodeIndex previous = kNoIndex;
    for (int i = 0; i < n; ++i) {
        const NodeIndex node = graph->add_node(type, I(i), S("p" + std::to_string(i)));
        graph->set_node_property(node, k, I(2 * i));
        if (previous != kNoIndex) graph->add_edge(previous, node, graph->intern("R"));
        previous = node;
    }
    graph->note_connection_type(graph->intern("R"));
    if (indexed) graph->create_index(type, k);
    graph->build_id_index(type);
    return graph;
}

// The checks one run of `text` asks, with `<<...>>` read as written or,
// for the reference run, as `(... OR false)`, which no lookup reads.
int checks_asked(int nodes, const std::string& text, bool lookup) {
    std::string query = text;
    for (const auto& [mark, reference] : {std::pair{"<<", "("}, std::pair{">>", " OR false)"}}) {
        const size_t at = query.find(mark);
        if (at != std::string::npos) query.replace(at, 2, lookup ? "" : reference);
    }
    // A MERGE's reference has no index to look through.
    const bool merges = text.find("MERGE") != std::string::npos;
    std::unique_ptr<DirGraph> graph = chain(nodes, lookup || !merges);
    GraphRecord record;
    record.inner = std::shared_ptr<DirGraph>(graph.get(), [](DirGraph*) {});
    PreparedQuery prepared = prepare_query(query);
    TextMap<Value> params;
    params.emplace("id", I(nodes / 2));
    CountingCheck check;
    {
        const CancellationScope scope(&CountingCheck::ask, &check);
        run_query(record, prepared, params);
    }
    return check.asked;
}

class LookupWork : public ::testing::TestWithParam<const char*> {};

TEST_P(LookupWork, DoesNotGrowWithTheType) {
    constexpr int kNodes = 16'000;
    const std::string text = GetParam();
    EXPECT_LE(checks_asked(kNodes, text, true), 2) << text;
    EXPECT_LE(checks_asked(4 * kNodes, text, true), 2) << text;
    // The measure sees a scan of the type.
    EXPECT_GE(checks_asked(4 * kNodes, text, false), 4 * kNodes / int(kWorkUnitsPerCheck) / 2)
        << text;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, LookupWork,
    ::testing::Values(
        // at the start of a query
        "MATCH (n:P) WHERE <<n.id = $id>> RETURN n.id",
        "MATCH (n:P) WHERE <<n.k = 70>> RETURN n.id",
        "MATCH (n:P) WHERE <<n.k = 70>> RETURN count(n) AS c",
        "MATCH (n:P) WHERE <<n.k = 2 * $id>> RETURN n.id ORDER BY n.id LIMIT 1",
        "MATCH (n:P)-[:R]->(m:P) WHERE <<n.id = $id>> RETURN m.id",
        // after UNWIND, MATCH and WITH
        "UNWIND [1, 2, 3] AS x MATCH (n:P) WHERE <<n.id = $id>> RETURN x, n.id",
        "MATCH (a:P) WHERE a.id = 1 MATCH (b:P) WHERE <<b.k = 70>> RETURN a.id, b.id",
        "MATCH (a:P {id: 1}) WITH a.k AS k MATCH (b:P) WHERE <<b.id = $id>> RETURN k, b.id",
        // in a query that writes
        "MATCH (h:P {id: 0}) MATCH (b:P) WHERE <<b.id = $id>> CREATE (h)-[:S]->(b)",
        "UNWIND [70, 71, 70, 71] AS k MERGE (n:P {k: k}) RETURN n.id",
        "UNWIND [70, 71] AS k MERGE (n:P {name: 'x', k: k}) ON MATCH SET n.seen = 1"));

}  // namespace
}  // namespace tw::cypher
