// The mutating Cypher pipeline run on a store from text to counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "graph/cypher/cypher_query.h"
#include "graph/cypher/execute/mutation_clauses.h"

namespace tw {
namespace {

// Prepares the text and runs it on the record with an empty third argument; any Error thrown while
// preparing or running reaches the caller unchanged.
cypher::CypherOutcome run(GraphRecord& record, const std::string& text) {
    cypher::PreparedQuery prepared = cypher::prepare_query(text);
    return cypher::run_query(record, prepared, {});
}

TEST(MutatingQuery, CountsAndRecordsOnlySuccessfulRuns) {
    GraphRecord record;
    // b is named in both patterns, so only a and b are made: 2 nodes, with the edge a->b and the
    // loop b->b as the 2 relationships.
    auto created = run(record, "CREATE (a:P {name: 'a'})-[:R]->(b:P), (b)-[:R]->(b)");
    ASSERT_TRUE(created.stats.has_value());
    EXPECT_EQ(created.stats->nodes_created, 2u);
    EXPECT_EQ(created.stats->relationships_created, 2u);
    // A query with only updating clauses returns no columns; its counts arrive in stats alone.
    EXPECT_TRUE(created.result.columns.empty());
    // Plain DELETE of nodes that still have relationships throws, and the record's last stats stay
    // those of the CREATE.
    EXPECT_THROW(run(record, "MATCH (n:P) DELETE n"), Error);
    EXPECT_EQ(record.last_mutation_stats->nodes_created, 2u);
    auto deleted = run(record, "MATCH (n:P) DETACH DELETE n");
    EXPECT_EQ(deleted.stats->nodes_deleted, 2u);
    EXPECT_EQ(deleted.stats->relationships_deleted, 2u);
    EXPECT_EQ(record.last_mutation_stats->nodes_deleted, 2u);
    EXPECT_EQ(record.inner->node_count(), 0u);
}

// copy_record leaves both records on one store; the write through record must land in a store of
// its own, so other still counts 1 node.
TEST(MutatingQuery, CopiesASharedStoreBeforeWriting) {
    GraphRecord record;
    run(record, "CREATE (:P)");
    GraphRecord other = record.copy_record();
    run(record, "CREATE (:P)");
    EXPECT_EQ(record.inner->node_count(), 2u);
    EXPECT_EQ(other.inner->node_count(), 1u);
    // A read-only query leaves last_mutation_stats as the second CREATE set them, one node made.
    run(record, "MATCH (n:P) RETURN n");
    EXPECT_EQ(record.last_mutation_stats->nodes_created, 1u);
}

// Node indices in the current level of the record's selection, read the same way for a record and
// its copy.
std::vector<NodeIndex> selected(const GraphRecord& record) {
    return record.selection->current_level().get_all_nodes();
}

// A removed node leaves the selection of the record written through, so that
// the slot, taken again, never joins it; records sharing that selection keep
// theirs, as they keep the store they share.
TEST(MutatingQuery, RemovedNodesLeaveTheWritersSelectionOnly) {
    GraphRecord record;
    run(record, "CREATE (:P {id: 1}), (:P {id: 2}), (:P {id: 3})");
    // Selects slots 0, 1 and 2, the three nodes just made; the first argument is left empty.
    record.selection->current_level().add_selection(std::nullopt, {0, 1, 2});
    const GraphRecord before = record.copy_record();
    // Deleting id 2 frees slot 1, and the CREATE in the same query takes that slot for the Q node.
    run(record, "MATCH (n:P {id: 2}) DELETE n CREATE (:Q {id: 9})");
    EXPECT_TRUE(record.inner->is_live(1));  // the slot was taken again
    EXPECT_EQ(selected(record), (std::vector<NodeIndex>{0, 2}));
    EXPECT_EQ(selected(before), (std::vector<NodeIndex>{0, 1, 2}));
    EXPECT_EQ(before.inner->node_count(), 3u);

    // The Q node in slot 1 is not selected, so deleting it has nothing to take out and the
    // selection must compare equal to this one.
    const auto unchanged = record.selection;
    run(record, "MATCH (n:Q) DETACH DELETE n");
    EXPECT_EQ(record.selection, unchanged);
}

// Node 3 has no relationships, so its DELETE succeeds; node 1 still has one to node 2, so the
// later DELETE throws.
TEST(MutatingQuery, NodesRemovedBeforeAFailingClauseLeaveTheSelectionToo) {
    GraphRecord record;
    run(record, "CREATE (:P {id: 1})-[:R]->(:P {id: 2}), (:P {id: 3})");
    record.selection->current_level().add_selection(std::nullopt, {0, 1, 2});
    EXPECT_THROW(
        run(record, "MATCH (n:P {id: 3}) DELETE n WITH 1 AS x MATCH (m:P {id: 1}) DELETE m"),
        Error);
    // The first deletion stays despite the throw: 2 nodes remain and slot 2 has left the
    // selection.
    EXPECT_EQ(record.inner->node_count(), 2u);
    EXPECT_EQ(selected(record), (std::vector<NodeIndex>{0, 1}));
}

}  // namespace
}  // namespace tw
