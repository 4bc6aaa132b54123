// The record behind one Python graph object: its last mutation counters, its
// report history, and shared handles to the store and the selection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"
#include "graph/store/reports.h"

namespace tw {

struct MutationStats {
    uint64_t nodes_created = 0;
    uint64_t relationships_created = 0;
    uint64_t properties_set = 0;
    uint64_t nodes_deleted = 0;
    uint64_t relationships_deleted = 0;
    uint64_t properties_removed = 0;
};

struct GraphRecord {
    std::optional<MutationStats> last_mutation_stats;
    OperationReports reports;
    std::shared_ptr<DirGraph> inner = std::make_shared<DirGraph>();
    std::shared_ptr<CurrentSelection> selection = std::make_shared<CurrentSelection>();

    // A record for a returned graph: counters and history copied, store and
    // selection shared.
    GraphRecord copy_record() const { return *this; }

    // Write access to the store or the selection; a target that another record
    // still shares is deep-copied first (copy on write).
    DirGraph& store_for_write() { return make_unique(inner); }
    CurrentSelection& selection_for_write() { return make_unique(selection); }

    template <class T>
    static T& make_unique(std::shared_ptr<T>& handle) {
        if (handle.use_count() != 1) handle = std::make_shared<T>(*handle);
        return *handle;
    }
};

}  // namespace tw
