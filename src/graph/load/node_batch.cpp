/*
 * Writes nodes into their type's property table under a conflict mode, keeping the id index and
 * the property and composite indexes in step. A PropertyPlan from plan() maps each carried
 * property to a table column, created lazily by column_for when a value first arrives. create(),
 * create_rows(), update() and push() all write through that plan, and count_action keeps the chunk
 * accounting. A large batch under RebuildAtEnd defers index upkeep to finish(), so finish() must
 * be the last call.
 */
#include "graph/load/node_batch.h"

#include <algorithm>

#include "datatypes/errors.h"

namespace tw {

namespace {

// The constructor caps the chunk at the row count, and a batch counts as chunked only from this
// many rows up.
constexpr uint64_t kChunk = 1000;

// Frees a consumed column now rather than with its store, which keeps the
// peak memory of a large load down.
void release(std::vector<Value>& cells) {
    // Swapping with an empty vector gives the capacity back, which clear() would keep.
    std::vector<Value>().swap(cells);
}

}  // namespace

// Matching is exact and case-sensitive; no text at all means Update.
ConflictHandling parse_conflict_handling(const std::optional<std::string>& text) {
    if (!text || *text == "update") return ConflictHandling::Update;
    if (*text == "replace") return ConflictHandling::Replace;
    if (*text == "skip") return ConflictHandling::Skip;
    if (*text == "preserve") return ConflictHandling::Preserve;
    throw value_error("Unknown conflict handling mode: '" + *text +
                      "'. Valid options: 'update' (default), 'replace', 'skip', 'preserve'");
}

NodeBatch::NodeBatch(DirGraph& graph, size_t rows, IndexUpkeep upkeep)
    : graph_(graph),
      chunk_size_(std::min<uint64_t>(rows, kChunk)),
      chunked_(rows >= kChunk),
      upkeep_(upkeep) {
    // For example, 300 rows give a chunk of 300 and a capacity of 600, while 5000 rows give a
    // chunk of 1000 and a capacity of 2000.
    stats_.capacity = 2 * chunk_size_;
}

PropertyPlan NodeBatch::plan(NameId type, std::vector<NameId> properties) {
    PropertyPlan plan;
    plan.type_ = type;
    plan.indexed_ = graph_.type_has_indexes(type);
    // push() builds a plan per action, so the type is recorded only once and its indexes are
    // rebuilt once in finish().
    if (plan.indexed_ && chunked_ && upkeep_ == IndexUpkeep::RebuildAtEnd) {
        // Per-node upkeep of a composite index walks the whole index, so a
        // large batch rebuilds the type's indexes once when it finishes.
        plan.indexed_ = false;
        if (std::find(deferred_index_types_.begin(), deferred_index_types_.end(), type) ==
            deferred_index_types_.end()) {
            deferred_index_types_.push_back(type);
        }
    }
    // With no table yet, every property stays unresolved and slot_of_column_ stays empty until
    // column_for fills them.
    plan.columns_.assign(properties.size(), kNoIndex);
    plan.names_ = std::move(properties);
    if (auto t = graph_.find_node_table(type)) {
        plan.table_ = *t;
        const PropertyColumns& props = graph_.node_table(*t).props;
        plan.slot_of_column_.assign(props.column_count(), kNoIndex);
        for (size_t slot = 0; slot < plan.names_.size(); ++slot) {
            if (auto c = props.find_column(plan.names_[slot])) {
                plan.columns_[slot] = static_cast<uint32_t>(*c);
                plan.slot_of_column_[*c] = static_cast<uint32_t>(slot);
            }
        }
    }
    return plan;
}

uint32_t NodeBatch::column_for(PropertyPlan& plan, size_t slot, NodeTable& table) {
    uint32_t c = plan.columns_[slot];
    // The column is resolved already, so it is returned without a lookup.
    if (c != kNoIndex) return c;
    const size_t before = table.props.column_count();
    c = static_cast<uint32_t>(table.props.ensure_column(plan.names_[slot]));
    // A column created now grows with the rows already reserved for the load.
    if (c >= before) table.props.mutable_column(c).reserve(table.row_node.capacity());
    plan.columns_[slot] = c;
    // The reverse map grows to take the new column, so remove_uncarried can see that this property
    // carries it.
    if (plan.slot_of_column_.size() <= c) plan.slot_of_column_.resize(c + 1, kNoIndex);
    plan.slot_of_column_[c] = static_cast<uint32_t>(slot);
    return c;
}

// pending_ counts every action and pending_creates_ only creates, so updates alone never close a
// chunk. For example, 2500 creates in a chunked batch close chunks at 1000 and 2000 and leave 500
// pending, and finish() then counts a third batch.
void NodeBatch::count_action(bool creates) {
    ++pending_;
    if (!creates) return;
    ++pending_creates_;
    if (chunked_ && pending_creates_ == chunk_size_) {
        ++stats_.batches;
        pending_ = pending_creates_ = 0;
    }
}

NodeIndex NodeBatch::create(PropertyPlan& plan, Value id, Value title, std::span<Value> cells) {
    const NodeIndex n = graph_.add_node(plan.type_, std::move(id), std::move(title));
    // add_node may have made the type's table only now, so the plan takes its table from the new
    // node.
    plan.table_ = graph_.node_table_index(n);
    // A new node is filed once, whole, after its properties are in place.
    write_cells(plan, n, graph_.node_row(n), cells, false, false);
    if (IdIndex* id_index = graph_.built_id_index(plan.type_))
        id_index->insert_or_assign(graph_.node_id(n), n);
    if (plan.indexed_) graph_.index_new_node(plan.type_, n);
    ++stats_.created;
    count_action(true);
    return n;
}

void NodeBatch::create_rows(PropertyPlan& plan, std::vector<Value>& ids, std::vector<Value>* titles,
                            std::span<std::vector<Value>* const> columns) {
    const size_t rows = ids.size();
    // An empty load returns before the checks and creates nothing.
    if (rows == 0) return;
    auto existing = graph_.find_node_table(plan.type_);
    if (existing && !graph_.node_table(*existing).row_node.empty()) {
        throw InternalFailure("node batch: whole columns need a type without rows");
    }
    for (const std::vector<Value>* cells : columns) {
        if (cells->size() != rows) throw InternalFailure("node batch: a column of another length");
    }
    // The type had no rows, so its table rows are exactly this load's rows,
    // in order, and every column (ids and titles too) moves over whole.
    std::vector<Value> title_cells;
    if (titles) {
        for (Value& title : *titles) {
            // Missing titles become Null before the column moves into the table.
            if (title.is_absent()) title = Value::null();
        }
        title_cells.swap(*titles);
    } else {
        // A copy is needed because the ids themselves move into the table on the next line.
        title_cells = ids;
    }
    plan.table_ = graph_.add_node_rows(plan.type_, std::move(ids), std::move(title_cells));
    // This frees whatever the moved-from vector may still hold.
    release(ids);
    for (size_t row = 0; row < rows; ++row) count_action(true);
    NodeTable& table = graph_.mutable_node_table(plan.table_);
    for (size_t slot = 0; slot < columns.size(); ++slot) {
        std::vector<Value>& cells = *columns[slot];
        // A column with no values gets no table column, as with lazily resolved columns.
        if (std::all_of(cells.begin(), cells.end(), [](const Value& v) { return v.is_absent(); })) {
            continue;
        }
        const auto c =
            static_cast<uint32_t>(table.props.put_column(plan.names_[slot], std::move(cells)));
        release(cells);
        plan.columns_[slot] = c;
        if (plan.slot_of_column_.size() <= c) plan.slot_of_column_.resize(c + 1, kNoIndex);
        plan.slot_of_column_[c] = static_cast<uint32_t>(slot);
    }
    // The table had no rows, so table row r is load row r and its node.
    if (IdIndex* id_index = graph_.built_id_index(plan.type_)) {
        for (size_t row = 0; row < rows; ++row) {
            id_index->insert_or_assign(table.ids[row], table.row_node[row]);
        }
    }
    if (plan.indexed_) {
        for (size_t row = 0; row < rows; ++row)
            graph_.index_new_node(plan.type_, table.row_node[row]);
    }
    stats_.created += rows;
}

bool NodeBatch::update(PropertyPlan& plan, NodeIndex n, Value* title, std::span<Value> cells,
                       ConflictHandling mode) {
    // The action is counted before any early return, so skipped and vacant updates still count.
    count_action(false);
    if (mode == ConflictHandling::Skip || !graph_.is_live(n)) return false;
    if (graph_.node_table_index(n) != plan.table_) {
        throw InternalFailure("node batch: an update names a node of another type");
    }
    const uint32_t row = graph_.node_row(n);
    switch (mode) {
        case ConflictHandling::Replace:
            if (title) graph_.set_node_title(n, std::move(*title));
            // Replace first clears every column that is not carried or is carried as Absent, then
            // writes the carried values.
            remove_uncarried(plan, n, row, cells);
            write_cells(plan, n, row, cells, false, plan.indexed_);
            break;
        case ConflictHandling::Update:
            if (title) graph_.set_node_title(n, std::move(*title));
            write_cells(plan, n, row, cells, false, plan.indexed_);
            break;
        case ConflictHandling::Preserve:
            // Preserve gives a title only to a node whose title is Null, and writes only into
            // missing cells.
            if (title && graph_.node_title(n).is_null())
                graph_.set_node_title(n, std::move(*title));
            write_cells(plan, n, row, cells, true, plan.indexed_);
            break;
        case ConflictHandling::Skip:
            return false;
    }
    ++stats_.updated;
    return true;
}

void NodeBatch::write_cells(PropertyPlan& plan, NodeIndex n, uint32_t row, std::span<Value> cells,
                            bool only_missing, bool track_indexes) {
    NodeTable& table = graph_.mutable_node_table(plan.table_);
    for (size_t slot = 0; slot < cells.size(); ++slot) {
        if (cells[slot].is_absent()) continue;
        Value& cell = table.props.mutable_column(column_for(plan, slot, table))[row];
        // An existing value wins under Preserve, and an Absent incoming cell was already passed
        // over above.
        if (only_missing && !cell.is_absent()) continue;
        if (!track_indexes) {
            cell = std::move(cells[slot]);
            continue;
        }
        Value old = std::move(cell);
        cell = std::move(cells[slot]);
        // An old value that was Absent goes to the index update as nullptr, meaning there was no
        // earlier entry.
        graph_.update_indexes_for_property_change(plan.type_, n, plan.names_[slot],
                                                  old.is_absent() ? nullptr : &old, cell);
    }
}

void NodeBatch::remove_uncarried(PropertyPlan& plan, NodeIndex n, uint32_t row,
                                 std::span<const Value> cells) {
    NodeTable& table = graph_.mutable_node_table(plan.table_);
    for (size_t c = 0; c < table.props.column_count(); ++c) {
        // A column created after this plan lies past the reverse map and counts as not carried.
        const uint32_t slot = c < plan.slot_of_column_.size() ? plan.slot_of_column_[c] : kNoIndex;
        if (slot != kNoIndex && !cells[slot].is_absent()) continue;
        Value& cell = table.props.mutable_column(c)[row];
        if (cell.is_absent()) continue;
        Value old = std::move(cell);
        cell = Value::absent();
        // When indexes are deferred, indexed_ is false and the rebuild in finish() covers these
        // removals.
        if (plan.indexed_) {
            graph_.remove_property_from_indexes(plan.type_, n, table.props.column_name(c), old);
        }
    }
}

void NodeBatch::push(NodeAction action) {
    // Each action interns its own names and builds its own plan, which costs more per row than a
    // shared plan.
    if (auto* data = std::get_if<NodeData>(&action)) {
        std::vector<NameId> names;
        scratch_.clear();
        for (auto& [name, value] : data->properties) {
            names.push_back(graph_.intern(name));
            scratch_.push_back(std::move(value));
        }
        PropertyPlan p = plan(graph_.intern(data->node_type), std::move(names));
        create(p, std::move(data->id), std::move(data->title), scratch_);
        return;
    }
    NodeUpdate& update_action = std::get<NodeUpdate>(action);
    const NodeIndex n = update_action.node_index;
    // A vacant node still counts as an action, and the method returns before its type is asked for
    // a plan.
    if (!graph_.is_live(n)) {
        count_action(false);
        return;
    }
    std::vector<NameId> names;
    scratch_.clear();
    for (auto& [name, value] : update_action.properties) {
        names.push_back(graph_.intern(name));
        scratch_.push_back(std::move(value));
    }
    PropertyPlan p = plan(graph_.node_type(n), std::move(names));
    Value* title = update_action.title ? &*update_action.title : nullptr;
    update(p, n, title, scratch_, update_action.mode);
}

BatchStats NodeBatch::finish() {
    // Deferred indexes catch up with the nodes only here.
    for (NameId type : deferred_index_types_) graph_.rebuild_indexes_of_type(type);
    deferred_index_types_.clear();
    // An unchunked batch always counts one batch, while a chunked one counts its last partial
    // chunk only if actions are pending.
    if (!chunked_ || pending_ > 0) ++stats_.batches;
    pending_ = pending_creates_ = 0;
    // The clock runs from construction, so the time includes planning and deferred rebuilds.
    stats_.seconds = clock_.elapsed_ms() / 1000.0;
    return stats_;
}

}  // namespace tw
