// Writing the connections of one connection type into the store under a
// conflict mode.
//
// Writers queue (source, target, properties) entries; the batch writes them in
// flushes (one at the end for small inputs, every 1000 entries for large ones)
// and applies the mode to a connection that already exists, that is an edge of
// the same type from the same source to the same target. Those are found
// through a `ConnectionIndex`, so a connection costs a hash probe or a short
// walk whatever the degree of its source.
//
// Use: construct, `add` each connection, `register_connection_type`, then
// `finish`. A batch dropped without `finish` discards what it still queues;
// connections written by earlier flushes stay.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/hash_map.h"
#include "datatypes/value.h"
#include "graph/load/connection_index.h"
#include "graph/load/node_batch.h"
#include "graph/store/dir_graph.h"

namespace tw {

struct ConnectionProperty {
    NameId name;
    Value value;
};

struct ConnectionBatchStats {
    // Connections added, updated, preserved into or replaced; those dropped
    // under Skip are not counted.
    uint64_t created = 0;
    // Distinct property names of the queued connections.
    uint64_t property_fields_tracked = 0;
    double seconds = 0.0;  // spent inside flushes
    uint64_t capacity = 0;
    uint64_t batches = 0;
};

class ConnectionBatch {
  public:
    static constexpr size_t kFlushSize = 1000;

    // `rows`: the number of connections the writer expects.
    // `repeating_rows` (nullopt: unknown): the writer vouches that no edge of
    // the type exists yet and flags each add whose pair it adds more than
    // once, `repeating_rows` adds in all; the others need no lookup.
    ConnectionBatch(DirGraph& graph, std::string connection_type, size_t rows,
                    ConflictHandling mode = ConflictHandling::Update,
                    std::optional<size_t> repeating_rows = std::nullopt);

    // Queues one connection between two live nodes; the values are moved out
    // of `properties`. Under Skip a connection that already exists is
    // dropped here, before its property names are recorded. `pair_repeats`
    // counts only when the batch was given `repeating_rows`.
    void add(NodeIndex source, NodeIndex target, std::span<ConnectionProperty> properties,
             bool pair_repeats = true);
    // The same with property names as texts.
    void add(NodeIndex source, NodeIndex target, PropertyList properties);

    // The property names queued so far, in first-seen order.
    const std::vector<NameId>& property_keys() const noexcept { return property_keys_; }

    // Records the type among the store's connection types, writes what is
    // still queued and ends the batch.
    ConnectionBatchStats finish();

  private:
    struct Pending {
        NodeIndex source;
        NodeIndex target;
        uint32_t first_property;  // into pending_properties_
        uint32_t property_count : 31;
        uint32_t may_exist : 1;  // the pair may have an edge of the type already
    };

    void note_property_name(NameId name);
    void flush();
    void apply(const Pending& entry);
    EdgeIndex add_edge(const Pending& entry);
    // The new edge's cell of `name` in its type's columns.
    Value& property_cell(EdgeIndex e, NameId name);

    DirGraph& graph_;
    std::string connection_type_;
    NameId type_;  // kNoIndex until the first flush interns the name
    ConflictHandling mode_;
    size_t flush_size_;
    bool flushes_early_;
    bool repeats_flagged_;
    bool finished_ = false;
    size_t rows_;
    ConnectionIndex existing_;
    std::vector<Pending> pending_;
    std::vector<ConnectionProperty> pending_properties_;
    std::vector<NameId> property_keys_;
    std::vector<bool> is_property_key_;  // by NameId
    // The type's edge table once the first edge is in, and by NameId the
    // position of each property's column there (kNoIndex: not looked up).
    uint32_t table_ = kNoIndex;
    std::vector<uint32_t> column_of_;
    ConnectionBatchStats stats_;
};

// Fails (value_error) with "Source type '{}' does not exist in graph", then
// "Target type '{}' does not exist in graph".
void check_connection_endpoint_types(const DirGraph& graph, std::string_view source_type,
                                     std::string_view target_type);

// Checks the endpoint types as above, then records the connection type's
// endpoint types and merges `property_keys` into its property types, all as
// "Unknown" (connection property types are not tracked).
void register_connection_type(DirGraph& graph, const std::string& connection_type,
                              const std::string& source_type, const std::string& target_type,
                              const std::vector<NameId>& property_keys);

}  // namespace tw
