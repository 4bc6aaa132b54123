// The mutating Cypher pipeline run on a store from text to counters.
#include <gtest/gtest.h>

#include <string>

#include "datatypes/errors.h"
#include "graph/cypher/cypher_query.h"
#include "graph/cypher/execute/mutation_clauses.h"

namespace tw {
namespace {

cypher::CypherOutcome run(GraphRecord& record, const std::string& text) {
    cypher::PreparedQuery prepared = cypher::prepare_query(text);
    return cypher::run_query(record, prepared, {});
}

TEST(MutatingQuery, CountsAndRecordsOnlySuccessfulRuns) {
    GraphRecord record;
    auto created = run(record, "CREATE (a:P {name: 'a'})-[:R]->(b:P), (b)-[:R]->(b)");
    ASSERT_TRUE(created.stats.has_value());
    EXPECT_EQ(created.stats->nodes_created, 2u);
    EXPECT_EQ(created.stats->relationships_created, 2u);
    EXPECT_TRUE(created.result.columns.empty());
    EXPECT_THROW(run(record, "MATCH (n:P) DELETE n"), Error);
    EXPECT_EQ(record.last_mutation_stats->nodes_created, 2u);
    auto deleted = run(record, "MATCH (n:P) DETACH DELETE n");
    EXPECT_EQ(deleted.stats->nodes_deleted, 2u);
    EXPECT_EQ(deleted.stats->relationships_deleted, 2u);
    EXPECT_EQ(record.last_mutation_stats->nodes_deleted, 2u);
    EXPECT_EQ(record.inner->node_count(), 0u);
}

TEST(MutatingQuery, CopiesASharedStoreBeforeWriting) {
    GraphRecord record;
    run(record, "CREATE (:P)");
    GraphRecord other = record.copy_record();
    run(record, "CREATE (:P)");
    EXPECT_EQ(record.inner->node_count(), 2u);
    EXPECT_EQ(other.inner->node_count(), 1u);
    run(record, "MATCH (n:P) RETURN n");
    EXPECT_EQ(record.last_mutation_stats->nodes_created, 1u);
}

}  // namespace
}  // namespace tw
