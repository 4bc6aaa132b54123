// A condition map bound to one store for the duration of one filter step.
//
// Each condition key is resolved once per node type: to the column its value
// is read from, or, for "type" and for a property the type's nodes lack, to a
// verdict for the whole type. Testing a node then costs one column read per
// remaining key. Equality conditions on indexed properties narrow the nodes
// to test; the result is always exactly what the scan would keep, in the
// input order.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "datatypes/hash_map.h"
#include "graph/query/filter_types.h"
#include "graph/query/index_candidates.h"
#include "graph/query/key_test.h"
#include "graph/query/node_keys.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

class NodeFilter {
  public:
    // `graph` and `conditions` must outlive the filter and stay unchanged.
    NodeFilter(const DirGraph& graph, const ConditionMap& conditions);
    // Its tests point into its own key tests.
    NodeFilter(const NodeFilter&) = delete;
    NodeFilter& operator=(const NodeFilter&) = delete;

    // Whether a node passes every condition; false for a vacant or
    // out-of-range index.
    bool passes(NodeIndex n) const noexcept;

    // The nodes of `nodes` that pass, in their order (duplicates kept).
    std::vector<NodeIndex> filter(std::span<const NodeIndex> nodes) const;
    // Every live node that passes, in ascending index order.
    std::vector<NodeIndex> filter_all_live() const;
    // filter() of the level's one group when the level's note still holds
    // and the filter would scan it, read from the table without comparing
    // the list; nullopt otherwise.
    std::optional<std::vector<NodeIndex>> filter_noted_level(const SelectionLevel& level) const;

  private:
    struct RowTest {
        const Value* column;
        const KeyTest* test;
    };
    struct TablePlan {
        bool rejects_all = false;
        uint32_t first_test = 0;
        uint32_t test_count = 0;
        std::optional<IndexCandidates> candidates;
    };
    // How the index lists of some tables may serve an input.
    struct IndexUse {
        bool usable = false;     // some table is answered by an index
        bool covers_all = true;  // every table that can pass is
        size_t total = 0;        // candidates listed for those tables
    };

    void plan_table(uint32_t t, const ConditionMap& conditions, const std::vector<NodeKey>& keys,
                    const std::vector<EqualityTest>& equalities);
    bool row_passes(const TablePlan& plan, uint32_t row) const noexcept {
        const RowTest* test = tests_.data() + plan.first_test;
        for (const RowTest* end = test + plan.test_count; test < end; ++test) {
            if (!test->test->passes(test->column[row])) return false;
        }
        return true;
    }
    IndexUse index_use(const std::vector<uint8_t>& tables) const;
    // Every index candidate, ascending and distinct / as a set; built once.
    const std::vector<NodeIndex>& sorted_candidates() const;
    const HashSet<NodeIndex>& candidate_set() const;
    std::vector<NodeIndex> scan(std::span<const NodeIndex> nodes) const;
    // Appends the live rows of table `t` among rows [first, end) that pass,
    // in row order.
    void append_passing_rows(uint32_t t, size_t first, size_t end,
                             std::vector<NodeIndex>& kept) const;

    const DirGraph& graph_;
    std::vector<KeyTest> key_tests_;  // one per condition key
    std::vector<TablePlan> plans_;
    std::vector<RowTest> tests_;
    IndexUse live_tables_use_;  // over the tables holding live nodes
    mutable std::optional<std::vector<NodeIndex>> sorted_candidates_;
    mutable std::optional<HashSet<NodeIndex>> candidate_set_;
};

}  // namespace tw
