#include "graph/load/node_loading.h"

#include <algorithm>

#include <boost/sort/spreadsort/float_sort.hpp>
#include <boost/sort/spreadsort/integer_sort.hpp>
#include <boost/sort/spreadsort/string_sort.hpp>

#include "datatypes/errors.h"
#include "datatypes/text_join.h"
#include "graph/load/column_selection.h"
#include "graph/load/load_id_index.h"
#include "graph/load/unencodable_texts.h"
#include "graph/store/type_lookup.h"

namespace tw {
namespace {

const std::string& title_column(const NodeLoadSpec& spec) {
    return spec.title_field ? *spec.title_field : spec.id_field;
}

// Type mismatches against what the type recorded before, then the merge of
// this load's column types into the record.
std::vector<std::string> merge_column_types(DirGraph& graph, const ColumnStore& store,
                                            const std::string& node_type) {
    TypeNameMap entries;
    entries.reserve(store.column_count());
    for (const auto& column : store.columns()) {
        entries.emplace_back(column.name, column_type_name(column.kind));
    }
    std::vector<std::string> errors;
    if (const TypeNameMap* recorded = graph.node_type_info(node_type)) {
        for (const auto& [name, type] : entries) {
            const std::string* before = find_type_name(*recorded, name);
            if (before && *before != type) {
                errors.push_back("Type mismatch for property '" + name +
                                 "': existing schema has '" + *before + "', but data has '" + type +
                                 "'");
            }
        }
    }
    graph.update_node_type_metadata(node_type, entries);
    return errors;
}

// Room for `rows` new nodes, so that a large load into a fresh type grows its
// table once instead of by doubling.
void reserve_new_rows(DirGraph& graph, NameId type, size_t rows, bool with_properties) {
    NodeTable& table = graph.mutable_node_table(graph.ensure_node_table(type));
    const size_t total = table.row_node.size() + rows;
    table.row_node.reserve(total);
    table.ids.reserve(total);
    table.titles.reserve(total);
    if (with_properties) table.props.reserve_rows(total);
    std::vector<NodeIndex>& list = graph.mutable_nodes_of_type(type);
    list.reserve(list.size() + rows);
}

template <class T>
bool sorted_distinct(std::vector<T>& keys) {
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// Ids packed into a small range (the usual 0..n-1 or 1..n keys) are checked
// with one bit each; others are sorted.
bool integers_distinct(std::vector<int64_t>& keys) {
    if (keys.empty()) return true;
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    const uint64_t span = uint64_t(*high) - uint64_t(*low);
    if (span < 64 * uint64_t(keys.size())) {
        std::vector<uint64_t> seen(span / 64 + 1, 0);
        const int64_t base = *low;
        for (int64_t key : keys) {
            const uint64_t bit = uint64_t(key) - uint64_t(base);
            uint64_t& word = seen[bit / 64];
            const uint64_t mask = uint64_t(1) << (bit % 64);
            if (word & mask) return false;
            word |= mask;
        }
        return true;
    }
    boost::sort::spreadsort::integer_sort(keys.begin(), keys.end());
    return sorted_distinct(keys);
}

// Whether no two ids (all present, all of `kind`) are equal; nullopt for a
// kind without a quick test.
std::optional<bool> all_distinct(const std::vector<Value>& ids, ColumnType kind) {
    namespace spread = boost::sort::spreadsort;
    switch (kind) {
        case ColumnType::UniqueId:
        case ColumnType::Int64:
        case ColumnType::DateTime: {
            std::vector<int64_t> keys;
            keys.reserve(ids.size());
            for (const Value& id : ids) {
                keys.push_back(kind == ColumnType::UniqueId ? int64_t(id.as_unique_id())
                               : kind == ColumnType::Int64  ? id.as_int64()
                                                            : int64_t(id.as_date_days()));
            }
            return integers_distinct(keys);
        }
        case ColumnType::Float64: {
            std::vector<double> keys;
            keys.reserve(ids.size());
            // -0.0 and 0.0 are one id; a NaN id is never read in.
            for (const Value& id : ids) keys.push_back(id.as_float64() + 0.0);
            spread::float_sort(keys.begin(), keys.end());
            return sorted_distinct(keys);
        }
        case ColumnType::String: {
            std::vector<std::string_view> keys;
            keys.reserve(ids.size());
            for (const Value& id : ids) keys.push_back(id.as_string());
            spread::string_sort(keys.begin(), keys.end());
            return sorted_distinct(keys);
        }
        case ColumnType::Boolean:
            break;
    }
    return std::nullopt;
}

Value take_or_null(Value& cell) {
    return cell.is_absent() ? Value::null() : std::move(cell);
}

// The cells of one load, moved out as the rows are applied.
struct LoadColumns {
    std::vector<Value>& ids;
    std::vector<Value>& titles;
    bool title_is_id;
    bool title_given;  // a title field was named: updates set titles too
    std::vector<std::vector<Value>*> properties;
};

// Drops the rows without a readable id from every column; returns how many.
uint64_t drop_rows_without_id(LoadColumns& columns) {
    std::vector<bool> keep(columns.ids.size());
    for (size_t row = 0; row < keep.size(); ++row) keep[row] = !columns.ids[row].is_absent();
    auto compact = [&keep](std::vector<Value>& cells) {
        size_t kept = 0;
        for (size_t row = 0; row < cells.size(); ++row) {
            if (keep[row]) cells[kept++] = std::move(cells[row]);
        }
        cells.resize(kept);
    };
    for (std::vector<Value>* cells : columns.properties) compact(*cells);
    if (!columns.title_is_id) compact(columns.titles);
    const size_t before = columns.ids.size();
    compact(columns.ids);
    return before - columns.ids.size();
}

// Finds the existing nodes of a load through the type's id index, which the
// batch keeps current as it creates nodes: an id made by an earlier row of the
// load finds that node there too.
class IndexedIds {
  public:
    IndexedIds(const DirGraph& graph, NameId type) : graph_(graph), type_(type) {}

    // As TypeLookup::find_or_add_id: the node found (second: true), else a
    // place for the new node's index, which the index needs no more.
    std::pair<NodeIndex*, bool> find_or_add_id(const Value& id) {
        const IdIndex* index = graph_.built_id_index(type_);
        const std::optional<NodeIndex> found = index ? find_load_id(*index, id) : std::nullopt;
        found_ = found.value_or(kNoIndex);
        return {&found_, found.has_value()};
    }

  private:
    const DirGraph& graph_;
    NameId type_;
    NodeIndex found_ = kNoIndex;
};

// Creates or updates row by row; an id made by an earlier row of this load
// finds that node. Returns the number of rows skipped for their id.
template <class Ids>
uint64_t load_row_by_row(NodeBatch& batch, PropertyPlan& plan, Ids& lookup, LoadColumns& columns,
                         ConflictHandling mode) {
    uint64_t skipped = 0;
    std::vector<Value> cells;
    cells.resize(columns.properties.size());
    for (size_t row = 0; row < columns.ids.size(); ++row) {
        Value& id = columns.ids[row];
        if (id.is_absent()) {
            ++skipped;
            continue;
        }
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i] = std::move((*columns.properties[i])[row]);
        auto [entry, found] = lookup.find_or_add_id(id);
        Value title;
        if (columns.title_is_id) {
            title = id;
        } else if (!found || columns.title_given) {
            title = take_or_null(columns.titles[row]);
        }
        if (found) {
            batch.update(plan, *entry, columns.title_given ? &title : nullptr, cells, mode);
        } else {
            *entry = batch.create(plan, std::move(id), std::move(title), cells);
        }
    }
    return skipped;
}

}  // namespace

void check_node_columns(const std::vector<std::string>& columns, const NodeLoadSpec& spec) {
    auto has = [&](const std::string& name) {
        return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    if (!has(spec.id_field)) {
        throw value_error("Column '" + spec.id_field +
                          "' not found in DataFrame. Available columns: [" +
                          join_texts(columns, ", ") + "]");
    }
    if (spec.node_type.empty()) throw value_error("Node type cannot be empty");
    // Checked before the metadata merge so that a refused load changes nothing.
    if (!has(title_column(spec))) {
        throw value_error("Column '" + title_column(spec) + "' not found");
    }
}

ConflictHandling check_node_load(const ColumnStore& store, const NodeLoadSpec& spec) {
    const ConflictHandling mode = parse_conflict_handling(spec.conflict_handling);
    std::vector<std::string> columns;
    columns.reserve(store.column_count());
    for (const auto& column : store.columns()) columns.push_back(column.name);
    check_node_columns(columns, spec);
    return mode;
}

NodeOperationReport load_nodes(DirGraph& graph, ColumnStore store, const NodeLoadSpec& spec) {
    const ConflictHandling mode = check_node_load(store, spec);
    const size_t id_position = *store.column_index(spec.id_field);
    const size_t title_position = *store.column_index(title_column(spec));

    NodeOperationReport report;
    report.operation = "add_nodes";
    report.errors = merge_column_types(graph, store, spec.node_type);

    const NameId type = graph.intern(spec.node_type);
    const auto properties = node_property_columns(store, spec.id_field, title_column(spec));
    std::vector<NameId> names;
    LoadColumns columns{store.mutable_column(id_position).data.cells,
                        store.mutable_column(title_position).data.cells,
                        title_position == id_position,
                        spec.title_field.has_value(),
                        {}};
    for (const auto& [name, position] : properties) {
        names.push_back(graph.intern(name));
        columns.properties.push_back(&store.mutable_column(position).data.cells);
    }
    const size_t rows = store.row_count();
    const auto readable = static_cast<size_t>(std::count_if(
        columns.ids.begin(), columns.ids.end(), [](const Value& id) { return !id.is_absent(); }));
    const auto table = graph.find_node_table(type);
    const bool fresh_type = !table || graph.node_table(*table).row_node.empty();

    // Into a type without nodes, rows without an id can go first; when no
    // two ids are then equal, every row makes a new node.
    uint64_t skipped = 0;
    if (fresh_type && readable < rows) skipped = drop_rows_without_id(columns);
    const bool whole_columns =
        fresh_type && readable > 0 &&
        all_distinct(columns.ids, store.column(id_position).kind).value_or(false);
    // A load of a few rows into a large type looks its ids up in the type's
    // id index rather than in a snapshot of the whole type.
    const bool through_id_index =
        !whole_columns && !fresh_type &&
        (graph.built_id_index(type) || few_probes_for_type(graph, type, readable));
    std::optional<TypeLookup> lookup;
    if (through_id_index) {
        graph.build_id_index(type);
    } else if (!whole_columns) {
        lookup = TypeLookup::build_ids(graph, spec.node_type);
        lookup->by_id.reserve(lookup->by_id.size() + readable);
    }
    // Whole columns replace the property vectors outright.
    if (fresh_type && readable > 0) reserve_new_rows(graph, type, readable, !whole_columns);

    NodeBatch batch(graph, rows);
    PropertyPlan plan = batch.plan(type, std::move(names));
    if (whole_columns) {
        // Every row makes a new node: hand the columns over whole.
        batch.create_rows(plan, columns.ids, columns.title_is_id ? nullptr : &columns.titles,
                          columns.properties);
    } else if (through_id_index) {
        IndexedIds ids(graph, type);
        skipped += load_row_by_row(batch, plan, ids, columns, mode);
    } else {
        skipped += load_row_by_row(batch, plan, *lookup, columns, mode);
    }
    // Every id lost for its text is a row skipped; the rest could not be
    // read as the column's kind, which column_types may change.
    const uint64_t unencodable_ids = store.column(id_position).data.unencodable_rows.size();
    if (skipped > unencodable_ids) {
        report.errors.push_back("Skipped " + std::to_string(skipped - unencodable_ids) +
                                " rows: could not parse ID field '" + spec.id_field +
                                "'. If IDs are strings, pass column_types={'" + spec.id_field +
                                "': 'string'}");
    }
    if (unencodable_ids > 0) {
        report.errors.push_back("Skipped " + std::to_string(unencodable_ids) + " rows: " +
                                unencodable_text_in("ID field '" + spec.id_field + "'"));
    }
    add_unencodable_cell_texts(store, {spec.id_field}, report.errors);
    const BatchStats stats = batch.finish();
    report.timestamp = utc_now();
    report.nodes_created = stats.created;
    report.nodes_updated = stats.updated;
    report.nodes_skipped = skipped;
    report.processing_time_ms = stats.seconds * 1000.0;
    return report;
}

}  // namespace tw
