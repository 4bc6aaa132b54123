/*
 * Queues the connections of one type and writes them into the DirGraph in flushes, applying the
 * conflict mode to pairs that already have an edge of that type. add applies Skip early against
 * edges already written, records property names, and appends a Pending entry whose properties live
 * in a shared side vector. flush interns the type on first use, then walks the queue in order with
 * prefetching. For each entry, apply either adds the edge directly, or looks the pair up in the
 * ConnectionIndex and updates, preserves, replaces or skips. finish records the type and runs the
 * last flush, and property_cell caches column positions so that property values go straight into
 * the edge table.
 */
#include "graph/load/connection_batch.h"

#include <algorithm>
#include <utility>

#include "datatypes/errors.h"
#include "graph/store/reports.h"

namespace tw {

// Example: rows 300 gives a flush size of 300 and no early flushes, so finish writes everything;
// rows 5000 gives a flush size of 1000 and a flush each time 1000 entries are queued. The index is
// sized by repeating_rows when it is given, otherwise by rows.
ConnectionBatch::ConnectionBatch(DirGraph& graph, std::string connection_type, size_t rows,
                                 ConflictHandling mode, std::optional<size_t> repeating_rows)
    : graph_(graph),
      connection_type_(std::move(connection_type)),
      type_(graph.find_name(connection_type_).value_or(kNoIndex)),
      mode_(mode),
      flush_size_(std::min(rows, kFlushSize)),
      flushes_early_(rows >= kFlushSize),
      repeats_flagged_(repeating_rows.has_value()),
      rows_(rows),
      existing_(graph, type_, repeating_rows.value_or(rows)) {
    pending_.reserve(flush_size_);
    // Edge storage for all expected rows is reserved up front, although the rows arrive over
    // several flushes.
    graph_.reserve_edges(rows);
}

void ConnectionBatch::note_property_name(NameId name) {
    // is_property_key_ grows to cover the highest NameId seen, so the membership test is a vector
    // lookup and property_keys_ holds each name once.
    if (name >= is_property_key_.size()) is_property_key_.resize(size_t(name) + 1, false);
    if (!is_property_key_[name]) {
        is_property_key_[name] = true;
        property_keys_.push_back(name);
    }
}

void ConnectionBatch::add(NodeIndex source, NodeIndex target,
                          std::span<ConnectionProperty> properties, bool pair_repeats) {
    if (finished_) throw InternalFailure("ConnectionBatch::add after finish");
    // When repeating_rows is given, an add that is not flagged as repeating counts as a fresh pair
    // and skips every lookup; otherwise any pair may exist.
    const bool may_exist = !repeats_flagged_ || pair_repeats;
    // Only connections already written are seen here; two queued ones for
    // the same pair are told apart by the flush.
    if (mode_ == ConflictHandling::Skip && may_exist &&
        existing_.find(source, target) != kNoIndex) {
        return;
    }
    // An entry keeps only an offset and a count into the shared property vector, so the offset
    // must be read before the properties are appended.
    const auto first = static_cast<uint32_t>(pending_properties_.size());
    for (ConnectionProperty& property : properties) {
        note_property_name(property.name);
        pending_properties_.push_back({property.name, std::move(property.value)});
    }
    pending_.push_back(
        {source, target, first, static_cast<uint32_t>(properties.size()), may_exist});
    // Entries of small batches wait for finish; large batches flush as soon as flush_size_ entries
    // are queued.
    if (flushes_early_ && pending_.size() >= flush_size_) flush();
}

void ConnectionBatch::add(NodeIndex source, NodeIndex target, PropertyList properties) {
    std::vector<ConnectionProperty> resolved;
    resolved.reserve(properties.size());
    for (auto& [name, value] : properties) {
        resolved.push_back({graph_.intern(name), std::move(value)});
    }
    add(source, target, resolved);
}

// Each name's column is looked up once per batch rather than once per cell,
// and each column is given room for the rows the batch expects when first
// met, so that adding the edges one by one does not regrow it again and again.
Value& ConnectionBatch::property_cell(EdgeIndex e, NameId name) {
    PropertyColumns& columns = graph_.mutable_edge_table(table_).props;
    if (name >= column_of_.size()) column_of_.resize(size_t(name) + 1, kNoIndex);
    if (column_of_[name] == kNoIndex) {
        column_of_[name] = static_cast<uint32_t>(columns.ensure_column(name));
        // Room is reserved for the current rows plus the connections not yet created. Example:
        // with rows 5000 and 1200 created, a newly met column reserves 3800 more. The count is
        // clamped at zero once created passes rows.
        const size_t to_come = rows_ > stats_.created ? rows_ - stats_.created : 0;
        columns.mutable_column(column_of_[name]).reserve(columns.row_count() + to_come);
    }
    return columns.mutable_column(column_of_[name])[graph_.edge_row(e)];
}

EdgeIndex ConnectionBatch::add_edge(const Pending& entry) {
    const EdgeIndex e = graph_.add_edge(entry.source, entry.target, type_);
    // table_ is taken from the first edge this batch adds and reused for every later cell.
    if (table_ == kNoIndex) table_ = graph_.edge_table_index(e);
    for (uint32_t i = 0; i < entry.property_count; ++i) {
        ConnectionProperty& property = pending_properties_[entry.first_property + i];
        property_cell(e, property.name) = std::move(property.value);
    }
    return e;
}

void ConnectionBatch::apply(const Pending& entry) {
    // An entry flagged as unable to exist goes straight in, without touching the index.
    if (!entry.may_exist) {
        add_edge(entry);
        ++stats_.created;
        return;
    }
    const ConnectionIndex::Lookup lookup = existing_.find_for_write(entry.source, entry.target);
    const EdgeIndex existing = lookup.existing;
    if (existing == kNoIndex) {
        // record stores the new edge in the slot the lookup found, so a later entry of the same
        // pair in this flush sees it as existing.
        ConnectionIndex::record(lookup, add_edge(entry));
        ++stats_.created;
        return;
    }
    auto properties =
        std::span(pending_properties_).subspan(entry.first_property, entry.property_count);
    switch (mode_) {
        case ConflictHandling::Skip:
            return;
        case ConflictHandling::Update:
            // Update overwrites each given property and leaves the others alone. Preserve writes
            // only the properties the edge lacks. Replace removes the old edge and points the
            // index slot at a new one.
            for (ConnectionProperty& p : properties) {
                graph_.set_edge_property(existing, p.name, std::move(p.value));
            }
            break;
        case ConflictHandling::Preserve:
            for (ConnectionProperty& p : properties) {
                if (!graph_.edge_property(existing, p.name)) {
                    graph_.set_edge_property(existing, p.name, std::move(p.value));
                }
            }
            break;
        case ConflictHandling::Replace:
            graph_.remove_edge(existing);
            ConnectionIndex::record(lookup, add_edge(entry));
            break;
    }
    // Update, Preserve and Replace all count as created; Skip has already returned.
    ++stats_.created;
}

void ConnectionBatch::flush() {
    const Stopwatch clock;
    // The name is interned only when there is something to write, and the index is then told the
    // type so that its lookups match edges of it.
    if (type_ == kNoIndex && !pending_.empty()) {
        type_ = graph_.intern(connection_type_);
        existing_.set_type(type_);
    }
    // In queue order: each entry sees the edges the earlier ones left. The
    // lookups of a few entries ahead are started early so their misses
    // overlap: the endpoints' slots, and halfway to their turn the edges
    // at the heads of their lists, which linking the new edge updates.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < pending_.size(); ++i) {
        // Example: at i = 0 with 40 entries queued, entry 16 has its index slots and endpoint
        // nodes prefetched, and entry 8 has the heads of its source's out list and its target's in
        // list prefetched.
        if (i + kAhead < pending_.size()) {
            const Pending& ahead = pending_[i + kAhead];
            if (ahead.may_exist) {
                existing_.prefetch(ahead.source, ahead.target);
            }
            graph_.prefetch_node(ahead.source);
            graph_.prefetch_node(ahead.target);
        }
        if (i + kAhead / 2 < pending_.size()) {
            const Pending& near = pending_[i + kAhead / 2];
            graph_.prefetch_edge(graph_.first_out(near.source));
            graph_.prefetch_edge(graph_.first_in(near.target));
        }
        apply(pending_[i]);
    }
    pending_.clear();
    pending_properties_.clear();
    stats_.seconds += clock.elapsed_ms() / 1000.0;
    ++stats_.batches;
    // clear keeps the allocation, so capacity reports what the queue still holds.
    stats_.capacity = pending_.capacity();
    stats_.property_fields_tracked =
        std::max<uint64_t>(stats_.property_fields_tracked, property_keys_.size());
}

ConnectionBatchStats ConnectionBatch::finish() {
    if (finished_) throw InternalFailure("ConnectionBatch::finish called twice");
    finished_ = true;
    graph_.note_connection_type(graph_.intern(connection_type_));
    // A small batch always flushes here, even with an empty queue, so its stats count one batch; a
    // large batch flushes only leftovers.
    if (!flushes_early_ || !pending_.empty()) flush();
    return stats_;
}

void check_connection_endpoint_types(const DirGraph& graph, std::string_view source_type,
                                     std::string_view target_type) {
    if (!graph.has_node_type(source_type)) {
        throw value_error("Source type '" + std::string(source_type) + "' does not exist in graph");
    }
    if (!graph.has_node_type(target_type)) {
        throw value_error("Target type '" + std::string(target_type) + "' does not exist in graph");
    }
}

void register_connection_type(DirGraph& graph, const std::string& connection_type,
                              const std::string& source_type, const std::string& target_type,
                              const std::vector<NameId>& property_keys) {
    check_connection_endpoint_types(graph, source_type, target_type);
    TypeNameMap property_types;
    property_types.reserve(property_keys.size());
    // NameIds are turned back into text, because the type info keys its properties by name.
    for (NameId name : property_keys) property_types.emplace_back(graph.name(name), "Unknown");
    graph.upsert_connection_type_info(connection_type, source_type, target_type, property_types);
}

}  // namespace tw
