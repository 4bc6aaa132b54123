#include "graph/load/connection_loading.h"

#include <cstdint>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/load/column_selection.h"
#include "graph/load/connection_batch.h"
#include "graph/load/load_id_index.h"
#include "graph/load/unencodable_texts.h"

namespace tw {
namespace {

std::string available_columns(const ColumnStore& store) {
    std::string names;
    for (const auto& column : store.columns()) {
        if (!names.empty()) names += ", ";
        names += column.name;
    }
    return names;
}

void require_id_column(const ColumnStore& store, const char* end, const std::string& field) {
    if (!store.column_index(field)) {
        throw value_error(std::string(end) + " ID column '" + field +
                          "' not found in DataFrame. Available columns: [" +
                          available_columns(store) + "]");
    }
}

// The title column in use for one end: none when not asked for or not
// converted (a skipped title column is simply not written).
const std::vector<Value>* title_cells(const ColumnStore& store,
                                      const std::optional<std::string>& field) {
    if (!field) return nullptr;
    auto position = store.column_index(*field);
    return position ? &store.column(*position).data.cells : nullptr;
}

void write_title(DirGraph& graph, NodeIndex n, const std::vector<Value>* titles, size_t row) {
    if (titles && !(*titles)[row].is_absent() && graph.is_live(n)) {
        graph.set_node_title(n, (*titles)[row]);
    }
}

// Per-row problems; a row counts once in `skipped` whatever went wrong.
struct RowProblems {
    uint64_t null_source = 0;
    uint64_t unencodable_source = 0;
    uint64_t null_target = 0;
    uint64_t unencodable_target = 0;
    uint64_t unknown_source = 0;
    uint64_t unknown_target = 0;
    uint64_t skipped = 0;

    void summarise(const ConnectionLoadSpec& spec, std::vector<std::string>& errors) const {
        auto line = [&](uint64_t count, const std::string& text) {
            if (count > 0) errors.push_back("Skipped " + std::to_string(count) + " rows: " + text);
        };
        line(null_source, "null values in source ID field '" + spec.source_id_field + "'");
        line(unencodable_source,
             unencodable_text_in("source ID field '" + spec.source_id_field + "'"));
        line(null_target, "null values in target ID field '" + spec.target_id_field + "'");
        line(unencodable_target,
             unencodable_text_in("target ID field '" + spec.target_id_field + "'"));
        line(unknown_source, "source node not found in type '" + spec.source_type + "'");
        line(unknown_target, "target node not found in type '" + spec.target_type + "'");
    }
};

// The rows whose pair another row joins too, flagged by row; rows without
// ends (kNoIndex) are passed over. `pairs`: how many rows have ends;
// `slots`: the store's node slots. The rows are grouped by source (a
// counting sort), and within a group a target met before is a repeat: a
// stamp per target holds where in the grouping it was last met. Two
// sequential passes and one scattered one, where sorting the pairs would
// take several.
struct RepeatedRows {
    std::vector<bool> flagged;
    size_t count = 0;
};

RepeatedRows repeated_rows(const std::vector<NodeIndex>& sources,
                           const std::vector<NodeIndex>& targets, size_t pairs, size_t slots) {
    std::vector<uint32_t> group_end(slots + 1, 0);
    for (NodeIndex source : sources) {
        if (source != kNoIndex) ++group_end[source + 1];
    }
    for (size_t n = 0; n < slots; ++n) group_end[n + 1] += group_end[n];
    struct Member {
        NodeIndex target;
        uint32_t row;
    };
    // Filled from each group's start; each start then stands at its group's end.
    std::vector<Member> grouped(pairs);
    for (size_t row = 0; row < sources.size(); ++row) {
        const NodeIndex source = sources[row];
        if (source != kNoIndex) grouped[group_end[source]++] = {targets[row], uint32_t(row)};
    }
    RepeatedRows repeated{std::vector<bool>(sources.size(), false), 0};
    auto flag = [&](uint32_t row) {
        if (repeated.flagged[row]) return;
        repeated.flagged[row] = true;
        ++repeated.count;
    };
    std::vector<uint32_t> last_met(slots, UINT32_MAX);
    uint32_t group_start = 0;
    for (NodeIndex source = 0; source < slots; ++source) {
        for (uint32_t at = group_start; at < group_end[source]; ++at) {
            const NodeIndex target = grouped[at].target;
            const uint32_t before = last_met[target];
            if (before != UINT32_MAX && before >= group_start) {
                flag(grouped[before].row);
                flag(grouped[at].row);
            }
            last_met[target] = at;
        }
        group_start = group_end[source];
    }
    return repeated;
}

}  // namespace

EndpointMaps build_endpoint_maps(const DirGraph& graph, std::string_view source_type,
                                 std::string_view target_type, size_t rows) {
    if (source_type.empty() || target_type.empty()) {
        throw value_error("Node types cannot be empty");
    }
    const bool same_type = source_type == target_type;
    // The ends of a few rows in a large type are looked up in its id index.
    // Both indexes are built before either is read: building one may move
    // the other.
    auto index_if_worth_it = [&](std::string_view node_type) -> std::optional<NameId> {
        const auto type = graph.find_name(node_type);
        if (!type || !few_probes_for_type(graph, *type, rows)) return std::nullopt;
        graph.build_id_index(*type);
        return type;
    };
    const std::optional<NameId> source_index = index_if_worth_it(source_type);
    const std::optional<NameId> target_index =
        same_type ? std::nullopt : index_if_worth_it(target_type);
    auto ids_of = [&](std::string_view node_type, std::optional<NameId> indexed) {
        return indexed ? EndpointIds::through(*graph.built_id_index(*indexed))
                       : EndpointIds::build(graph, node_type);
    };
    EndpointMaps maps{ids_of(source_type, source_index), std::nullopt, same_type};
    if (!same_type) maps.target_ids = ids_of(target_type, target_index);
    return maps;
}

ConflictHandling check_connection_load(const DirGraph& graph, const ColumnStore& store,
                                       const ConnectionLoadSpec& spec) {
    const ConflictHandling mode = parse_conflict_handling(spec.conflict_handling);
    require_id_column(store, "Source", spec.source_id_field);
    require_id_column(store, "Target", spec.target_id_field);
    check_connection_node_types(graph, spec);
    return mode;
}

void check_connection_node_types(const DirGraph& graph, const ConnectionLoadSpec& spec) {
    if (spec.source_type.empty() || spec.target_type.empty()) {
        throw value_error("Node types cannot be empty");
    }
    // No node of a missing type can be found, so refusing here, before the
    // rows are read, changes nothing a later refusal would not.
    check_connection_endpoint_types(graph, spec.source_type, spec.target_type);
}

bool connection_node_types_exist(const DirGraph& graph, const ConnectionLoadSpec& spec) {
    return graph.has_node_type(spec.source_type) && graph.has_node_type(spec.target_type);
}

ConnectionOperationReport load_connections(DirGraph& graph, ColumnStore store,
                                           const ConnectionLoadSpec& spec) {
    const ConflictHandling mode = check_connection_load(graph, store, spec);
    const EndpointMaps maps =
        build_endpoint_maps(graph, spec.source_type, spec.target_type, store.row_count());
    const EndpointIds& targets = maps.targets();

    const TypedColumn& source_column = store.column(*store.column_index(spec.source_id_field));
    const TypedColumn& target_column = store.column(*store.column_index(spec.target_id_field));
    const std::vector<Value>& source_ids = source_column.data.cells;
    const std::vector<Value>& target_ids = target_column.data.cells;
    const std::vector<Value>* source_titles = title_cells(store, spec.source_title_field);
    const std::vector<Value>* target_titles = title_cells(store, spec.target_title_field);

    std::vector<std::string> names;
    names.reserve(store.column_count());
    for (const auto& column : store.columns()) names.push_back(column.name);
    std::vector<NameId> property_names;
    std::vector<std::vector<Value>*> property_cells;
    for (const auto& name :
         connection_property_columns(names, spec.source_id_field, spec.target_id_field,
                                     spec.source_title_field, spec.target_title_field)) {
        property_names.push_back(graph.intern(name));
        property_cells.push_back(&store.mutable_column(*store.column_index(name)).data.cells);
    }

    const size_t rows = store.row_count();
    RowProblems problems;
    // The ends of each row, kNoIndex for a row skipped. Rows are resolved in
    // order, but the probes of a few rows ahead are started early so that
    // their cache misses overlap.
    std::vector<NodeIndex> sources(rows, kNoIndex);
    std::vector<NodeIndex> targets_of_rows(rows, kNoIndex);
    constexpr size_t kAhead = 32;
    for (size_t row = 0; row < rows; ++row) {
        if (row + kAhead < rows) {
            maps.source_ids.prefetch(source_ids[row + kAhead]);
            targets.prefetch(target_ids[row + kAhead]);
        }
        const Value& source_id = source_ids[row];
        if (source_id.is_absent()) {
            ++(is_unencodable(source_column, row) ? problems.unencodable_source
                                                  : problems.null_source);
            ++problems.skipped;
            continue;
        }
        const Value& target_id = target_ids[row];
        if (target_id.is_absent()) {
            ++(is_unencodable(target_column, row) ? problems.unencodable_target
                                                  : problems.null_target);
            ++problems.skipped;
            continue;
        }
        const auto source = lookup_endpoint_id(maps.source_ids, source_id);
        const auto target = lookup_endpoint_id(targets, target_id);
        if (!source || !target) {
            problems.unknown_source += !source;
            problems.unknown_target += !target;
            ++problems.skipped;
            continue;
        }
        // Titles are written at once and stay, whatever the batch later does
        // with the connection.
        write_title(graph, *source, source_titles, row);
        write_title(graph, *target, target_titles, row);
        sources[row] = *source;
        targets_of_rows[row] = *target;
    }

    // Into a type no edge has yet, only a pair that several rows join can
    // meet an edge of its own: finding those rows once costs less than
    // looking every row up, unless the rows are few next to the node slots
    // the finding walks. (Rows are counted in 32 bits there; a frame beyond
    // that is simply looked up.)
    std::optional<RepeatedRows> repeated;
    if (!graph.find_name(spec.connection_type) && rows < UINT32_MAX &&
        uint64_t(rows) * 4 >= graph.node_slot_count()) {
        repeated = repeated_rows(sources, targets_of_rows, rows - problems.skipped,
                                 graph.node_slot_count());
    }
    ConnectionBatch batch(graph, spec.connection_type, rows, mode,
                          repeated ? std::optional<size_t>(repeated->count) : std::nullopt);
    std::vector<ConnectionProperty> properties;
    properties.reserve(property_names.size());
    for (size_t row = 0; row < rows; ++row) {
        if (sources[row] == kNoIndex) continue;
        properties.clear();
        for (size_t i = 0; i < property_cells.size(); ++i) {
            Value& cell = (*property_cells[i])[row];
            if (!cell.is_absent() && !cell.is_null()) {
                properties.push_back({property_names[i], std::move(cell)});
            }
        }
        batch.add(sources[row], targets_of_rows[row], properties,
                  !repeated || repeated->flagged[row]);
    }

    std::vector<std::string> errors;
    problems.summarise(spec, errors);
    add_unencodable_cell_texts(store, {spec.source_id_field, spec.target_id_field}, errors);
    register_connection_type(graph, spec.connection_type, spec.source_type, spec.target_type,
                             batch.property_keys());
    const ConnectionBatchStats stats = batch.finish();
    // A load that brings an eighth of the connections or more costs as much
    // as building the traversals' snapshots of its type, so they are built
    // now: the first traversals then read them instead of walking the lists
    // until enough walking has been asked for to earn them.
    if (stats.created > 0 && stats.created * 8 >= graph.edge_count()) {
        // The connections are in: a stop asked for now must not fail the
        // load over snapshots that only save later traversals time.
        const CancellationScope not_stopped_here(nullptr, nullptr);
        if (const auto type = graph.find_name(spec.connection_type)) {
            graph.adjacency(*type, true);
            graph.adjacency(*type, false);
        }
    }
    return ConnectionOperationReport::make("add_connections", stats.created, problems.skipped,
                                           stats.property_fields_tracked, stats.seconds * 1000.0)
        .with_errors(std::move(errors));
}

}  // namespace tw
