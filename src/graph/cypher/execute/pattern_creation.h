// Creating the nodes and edges of CREATE patterns, one row at a time; CREATE
// and MERGE share it. New nodes go through the loader's node batch, which
// files them in the type list, the type's id index and its property and
// composite indexes (a large batch rebuilds those once at the end).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/cypher/execute/mutation_clauses.h"
#include "graph/load/node_batch.h"

namespace tw::cypher {

class PatternCreator {
  public:
    // `expected_nodes`: about how many nodes the clause creates; `upkeep`:
    // how the indexes of their types follow them while the clause runs.
    PatternCreator(MutationContext& context, size_t expected_nodes,
                   IndexUpkeep upkeep = IndexUpkeep::RebuildAtEnd);
    ~PatternCreator();

    // Creates every node of `pattern` that `row` does not bind yet, then its
    // edges, binding the pattern's variables in `row`.
    void create(const CreatePattern& pattern, ResultRow& row);
    // Creates the node of one element whether or not `row` binds its
    // variable, and binds the variable to it.
    NodeIndex create_node(const CreateNodePattern& node, ResultRow& row);
    // Finishes the node batch and records the property types of what was
    // created. Runs once; the destructor runs it when a failure came first.
    void finish();

  private:
    struct NodePlan;
    struct EdgePlan;
    struct EdgeTypeRecord {
        NameId source_type = kNoIndex;
        NameId target_type = kNoIndex;
        TypeNameMap property_types;
    };

    NodePlan& plan_of(const CreateNodePattern& node);
    EdgePlan& plan_of(const CreateEdgePattern& edge);
    NodeIndex new_node(const CreateNodePattern& node, const ResultRow& row);
    EdgeIndex create_edge(const CreateEdgePattern& edge, NodeIndex source, NodeIndex target,
                          const ResultRow& row);

    MutationContext& context_;
    NodeBatch batch_;
    bool finished_ = false;
    HashMap<const CreateNodePattern*, std::unique_ptr<NodePlan>> plans_;
    HashMap<const CreateEdgePattern*, std::unique_ptr<EdgePlan>> edge_plans_;
    HashMap<NameId, TypeNameMap> node_types_;  // property type names per node type
    HashMap<NameId, EdgeTypeRecord> edge_types_;
    std::vector<NodeIndex> at_;  // per element of the current pattern: its node
};

// The node an edge of a pattern starts or ends at; a node removed earlier in
// the query is refused with an execution error naming the variable.
NodeIndex live_endpoint(const DirGraph& graph, NodeIndex node, const CreateNodePattern& element);

}  // namespace tw::cypher
