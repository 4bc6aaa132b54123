#include "graph/query/property_statistics.h"

#include <span>

#include "datatypes/number_summary.h"
#include "datatypes/value_parse.h"
#include "graph/query/node_keys.h"
#include "graph/query/retrieval.h"

namespace tw {
namespace {

constexpr const char* kTypeNames[] = {"unique_id", "int64",    "float64",
                                      "string",    "boolean",  "datetime"};

PropertyStatistics describe_parent(const DirGraph& graph, std::optional<NodeIndex> parent,
                                   const std::string& property) {
    PropertyStatistics record;
    record.parent_idx = parent;
    record.property = property;
    if (parent && graph.is_live(*parent)) {
        record.parent_type = graph.node_type_name(*parent);
        record.parent_title = graph.node_title(*parent);
        record.parent_id = graph.node_id(*parent);
    }
    return record;
}

std::optional<double> number_of(const Value& value) {
    switch (value.kind()) {
        case ValueKind::UniqueId:
            return double(value.as_unique_id());
        case ValueKind::Int64:
            return double(value.as_int64());
        case ValueKind::Float64:
            return value.as_float64();
        case ValueKind::String:
            return parse_float_text(value.as_string());
        default:
            return std::nullopt;
    }
}

// `cells`: the group's entries as NodeKeyReader::read_all gives them.
void summarize_values(std::span<const Value* const> cells, PropertyStatistics& record) {
    record.children_count = record.property_count = cells.size();
    unsigned kinds = 0;  // one bit per kind seen
    NumberSummary numbers;
    for (const Value* value : cells) {
        if (!value || value->is_null()) continue;
        if (value->kind() == ValueKind::String && value->as_string().empty()) continue;
        ++record.valid_count;
        kinds |= 1u << static_cast<unsigned>(value->kind());
        if (const auto x = number_of(*value)) numbers.add(*x);
    }
    if (kinds == 0) {
        record.value_type = "null";
    } else if ((kinds & (kinds - 1)) != 0) {
        record.value_type = "mixed";
    } else {
        record.value_type = kTypeNames[__builtin_ctz(kinds)];
    }
    if (numbers.count == 0) return;
    record.sum = numbers.sum;
    record.avg = numbers.mean();
    record.min = numbers.min();
    record.max = numbers.max();
}

}  // namespace

std::vector<PropertyStatistics> compute_group_statistics(const DirGraph& graph,
                                                         const CurrentSelection& selection,
                                                         const std::string& property,
                                                         std::optional<size_t> level_index) {
    std::vector<PropertyStatistics> records;
    const SelectionLevel* level = level_at(selection, level_index);
    if (!level) return records;
    const NodeKeyReader reader(graph, NodeKey{KeySource::Property, graph.find_name(property)});
    std::vector<const Value*> cells;
    reader.read_level(*level, cells);
    records.reserve(level->groups().size());
    size_t at = 0;
    for (const SelectionGroup& group : level->groups()) {
        PropertyStatistics record = describe_parent(graph, group.parent, property);
        summarize_values(std::span<const Value* const>(cells).subspan(at, group.nodes.size()),
                         record);
        at += group.nodes.size();
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace tw
