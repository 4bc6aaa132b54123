// Writing new and existing nodes into the store under a conflict mode.
//
// A batch writes each node as it is handed over, straight into the property
// columns of its type: the columns a writer carries are resolved once (a
// `PropertyPlan`), so a row costs no hash lookup per property and no
// allocation beyond its Values. It keeps the type index, the id index of the
// type (when one exists) and the property and composite indexes current, and
// accounts for its work in `BatchStats`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "datatypes/value.h"
#include "graph/store/dir_graph.h"
#include "graph/store/reports.h"

namespace tw {

enum class ConflictHandling : uint8_t { Replace = 0, Skip = 1, Update = 2, Preserve = 3 };

// None gives Update; otherwise exactly "replace", "skip", "update" or
// "preserve", else value_error "Unknown conflict handling mode: ...".
ConflictHandling parse_conflict_handling(const std::optional<std::string>& text);

struct BatchStats {
    uint64_t created = 0;
    uint64_t updated = 0;
    double seconds = 0.0;
    // Queue accounting in chunks of up to 1000 new nodes: `batches` counts
    // the chunks (at least one), `capacity` the room of one chunk's queues.
    uint64_t capacity = 0;
    uint64_t batches = 0;
};

// The update of one existing node.
struct NodeUpdate {
    std::optional<Value> title;  // absent: the title is left alone (a present Null is a value)
    PropertyList properties;
    NodeIndex node_index = kNoIndex;
    ConflictHandling mode = ConflictHandling::Update;
};

// Create a node, or update an existing one.
using NodeAction = std::variant<NodeData, NodeUpdate>;

// The properties a writer carries for one node type, each resolved to its
// column of the type's table the first time a value for it arrives (so a
// property nobody holds gets no column).
class PropertyPlan {
  public:
    NameId type() const noexcept { return type_; }
    size_t size() const noexcept { return names_.size(); }

  private:
    friend class NodeBatch;
    NameId type_ = kNoIndex;
    uint32_t table_ = kNoIndex;  // kNoIndex until the type has a table
    bool indexed_ = false;       // some property or composite index on the type
    std::vector<NameId> names_;
    std::vector<uint32_t> columns_;         // per property; kNoIndex until resolved
    std::vector<uint32_t> slot_of_column_;  // per table column; kNoIndex when not carried
};

// How a batch of many nodes keeps the property and composite indexes of
// the types it writes: rebuilt once when it finishes, the cheaper way,
// which leaves them behind the nodes until then; or node by node, for a
// writer that looks its own earlier nodes up through them.
enum class IndexUpkeep : uint8_t { RebuildAtEnd, NodeByNode };

class NodeBatch {
  public:
    // `rows`: the number of actions expected (sizes the accounting).
    NodeBatch(DirGraph& graph, size_t rows, IndexUpkeep upkeep = IndexUpkeep::RebuildAtEnd);

    PropertyPlan plan(NameId type, std::vector<NameId> properties);

    // `cells` holds one entry per property of the plan, Absent where the node
    // has no value; the values are moved out. The node joins its type's list
    // and the type's id index when there is one.
    NodeIndex create(PropertyPlan& plan, Value id, Value title, std::span<Value> cells);
    // Applies `mode` to the existing node `n` of the plan's type; `title`
    // (nullptr: untouched) is moved out. True when the node counts as
    // updated: Skip and a vacant slot count nothing.
    bool update(PropertyPlan& plan, NodeIndex n, Value* title, std::span<Value> cells,
                ConflictHandling mode);

    // Creates one node per row, in row order, for a type whose table has no
    // rows yet: each property column moves over whole instead of cell by
    // cell. Every id must be present and no two equal. `titles` (nullptr: the
    // ids title the nodes) may hold missing cells, which become Null titles.
    // `columns` holds one column per property of the plan, as long as `ids`.
    void create_rows(PropertyPlan& plan, std::vector<Value>& ids, std::vector<Value>* titles,
                     std::span<std::vector<Value>* const> columns);

    // The same for one self-contained action (names resolved per action).
    void push(NodeAction action);

    // Ends the batch; `seconds` is the time from construction to here.
    BatchStats finish();

  private:
    uint32_t column_for(PropertyPlan& plan, size_t slot, NodeTable& table);
    void write_cells(PropertyPlan& plan, NodeIndex n, uint32_t row, std::span<Value> cells,
                     bool only_missing, bool track_indexes);
    void remove_uncarried(PropertyPlan& plan, NodeIndex n, uint32_t row,
                          std::span<const Value> cells);
    void count_action(bool creates);

    DirGraph& graph_;
    Stopwatch clock_;
    uint64_t chunk_size_;
    bool chunked_;
    IndexUpkeep upkeep_;
    uint64_t pending_ = 0;          // actions since the last chunk
    uint64_t pending_creates_ = 0;  // new nodes since the last chunk
    BatchStats stats_;
    std::vector<Value> scratch_;
    std::vector<NameId> deferred_index_types_;  // indexes rebuilt by finish()
};

}  // namespace tw
