/*
 * Summarises one property per group of a selection level. compute_group_statistics resolves the
 * property to a column in each node table through NodeKeyReader, streams every entry's cell into
 * one ValueSummary per group, then builds one record per group from describe_parent and that
 * summary's finish(). ValueSummary counts usable values, keeps one bit per value kind seen, and
 * feeds every value that reads as a number into a NumberSummary.
 */
#include "graph/query/property_statistics.h"

#include "datatypes/cancellation.h"
#include "datatypes/number_summary.h"
#include "datatypes/value_parse.h"
#include "graph/query/node_keys.h"
#include "graph/query/retrieval.h"

namespace tw {
namespace {

// Looked up by the position of the single kind bit in finish(), so entry k names the ValueKind
// whose numeric value is k.
constexpr const char* kTypeNames[] = {"unique_id", "int64",   "float64",
                                      "string",    "boolean", "datetime"};

PropertyStatistics describe_parent(const DirGraph& graph, std::optional<NodeIndex> parent,
                                   const std::string& property) {
    PropertyStatistics record;
    record.parent_idx = parent;
    record.property = property;
    // A stale or absent parent leaves type, title and id unset; the record then carries only the
    // parent index.
    if (parent && graph.is_live(*parent)) {
        record.parent_type = graph.node_type_name(*parent);
        record.parent_title = graph.node_title(*parent);
        record.parent_id = graph.node_id(*parent);
    }
    return record;
}

// Strings count as numbers only when parse_float_text reads them; booleans and datetimes never do.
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

// The running summary of one group's values.
class ValueSummary {
  public:
    // `value`: the cell of a live entry (NodeKeyReader::for_each_cell).
    void add(const Value& value) {
        // Nodes lacking the property arrive as missing(), a Null, so they are skipped here just
        // like stored Nulls.
        if (value.is_null()) return;
        if (value.kind() == ValueKind::String && value.as_string().empty()) return;
        ++valid_;
        // The same kind seen many times sets one bit, which is all finish() needs to tell one kind
        // from several.
        kinds_ |= 1u << static_cast<unsigned>(value.kind());
        if (const auto x = number_of(value)) numbers_.add(*x);
    }

    void finish(PropertyStatistics& record) const {
        record.valid_count = valid_;
        // kinds_ & (kinds_ - 1) clears the lowest bit, so it is nonzero only when two or more
        // kinds were seen; Int64 and String values together give "mixed".
        if (kinds_ == 0) {
            record.value_type = "null";
        } else if ((kinds_ & (kinds_ - 1)) != 0) {
            record.value_type = "mixed";
        } else {
            record.value_type = kTypeNames[__builtin_ctz(kinds_)];
        }
        // With no numeric value, sum, avg, min and max stay nullopt.
        if (numbers_.count == 0) return;
        record.sum = numbers_.sum;
        record.avg = numbers_.mean();
        record.min = numbers_.min();
        record.max = numbers_.max();
    }

  private:
    uint64_t valid_ = 0;
    unsigned kinds_ = 0;  // one bit per kind seen
    NumberSummary numbers_;
};

}  // namespace

std::vector<PropertyStatistics> compute_group_statistics(const DirGraph& graph,
                                                         const CurrentSelection& selection,
                                                         const std::string& property,
                                                         std::optional<size_t> level_index) {
    std::vector<PropertyStatistics> records;
    const SelectionLevel* level = level_at(selection, level_index);
    if (!level) return records;
    // An unknown name gives no NameId, so every table's column is nullptr and each live entry
    // reads as missing().
    const NodeKeyReader reader(graph, NodeKey{KeySource::Property, graph.find_name(property)});
    std::vector<ValueSummary> summaries(level->groups().size());
    reader.for_each_cell(*level, [&](size_t group, const Value* cell) {
        // A nullptr cell is a stale entry: it adds nothing to the summary but is still counted in
        // children_count.
        if (cell) summaries[group].add(*cell);
    });
    records.reserve(level->groups().size());
    // A level of millions of groups takes a good part of a second to describe.
    for_each_index_counted(summaries.size(), [&](uint64_t g) {
        const SelectionGroup& group = level->groups()[g];
        PropertyStatistics record = describe_parent(graph, group.parent, property);
        // Both counts are the raw list length, so stale and repeated entries are included.
        record.children_count = record.property_count = group.nodes.size();
        summaries[g].finish(record);
        records.push_back(std::move(record));
        return true;
    });
    return records;
}

}  // namespace tw
