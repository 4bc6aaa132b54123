/*
 * Writes one value per node into a single named field across many nodes, in two passes over the
 * updates. The first pass writes nothing: it counts live entries per node type in TouchedTypes and
 * takes a type name from the first live value with a storable kind, so that record_type can check
 * that name against each touched type and record it. The property's indexes for those types are
 * then detached through DeferredIndexes. Next the values go through one NodeBatch, with one plan
 * per type, and the indexes are rebuilt whether the batch finishes or throws.
 */
#include "graph/load/property_update.h"

#include <algorithm>
#include <span>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "datatypes/hash_map.h"
#include "datatypes/value_kinds.h"
#include "graph/load/deferred_indexes.h"
#include "graph/load/node_batch.h"

namespace tw {
namespace {

// The type name recorded for a value; nullptr for Null, which says nothing
// about the property's type.
const char* recorded_type_name(const Value& v) noexcept {
    return is_storable_kind(v.kind()) ? value_kind_name(v.kind()) : nullptr;
}

struct TouchedType {
    NameId type;
    uint64_t entries = 0;
    std::optional<PropertyPlan> plan;  // made on the type's first write
};

// The node types of the updated nodes, in first-touched order. Consecutive
// entries mostly share a type, so the last one found is tried first.
class TouchedTypes {
  public:
    // Tries the entry returned last, then the map. A new type is appended at index list_.size(),
    // so positions_ always points into list_. For types A, A, B, A: the second A hits last_, B is
    // appended at 1, and the last A is found in the map at 0.
    TouchedType& of(NameId type) {
        if (last_ < list_.size() && list_[last_].type == type) return list_[last_];
        auto [position, inserted] = positions_.try_emplace(type, list_.size());
        if (inserted) list_.push_back(TouchedType{type, 0, std::nullopt});
        last_ = position->second;
        return list_[last_];
    }
    std::vector<TouchedType>& list() noexcept { return list_; }

  private:
    std::vector<TouchedType> list_;
    HashMap<NameId, size_t> positions_;
    size_t last_ = SIZE_MAX;
};

// Records the property's type name for every touched type, noting each
// recorded name it replaces.
void record_type(DirGraph& graph, const std::vector<TouchedType>& touched,
                 const std::string& property, const std::string& type_name,
                 std::vector<std::string>& errors) {
    // A mismatch is only noted as an error; the new name is still written over the old one for
    // that type.
    for (const TouchedType& t : touched) {
        const std::string& node_type = graph.name(t.type);
        if (const TypeNameMap* recorded_types = graph.node_type_info(node_type)) {
            const std::string* recorded = find_type_name(*recorded_types, property);
            if (recorded && *recorded != type_name) {
                errors.push_back("Type mismatch for property '" + property +
                                 "': existing schema has '" + *recorded + "', but data has '" +
                                 type_name + "'");
            }
        }
        graph.update_node_type_metadata(node_type, {{property, type_name}});
    }
}

}  // namespace

WrittenField written_field(const std::string& property) {
    if (property == "id") {
        throw value_error(
            "Cannot write 'id': it is the node's own id, which cannot be changed; store the "
            "value under another property name");
    }
    if (property == "type" || property == "node_type" || property == "label") {
        throw value_error("Cannot write '" + property +
                          "': it names the node's own type, which cannot be changed; store the "
                          "value under another property name");
    }
    if (property == "title") return WrittenField::Title;
    if (property == "name") return WrittenField::TitleAndProperty;
    return WrittenField::Property;
}

NodeOperationReport update_node_properties(DirGraph& graph, const PropertyUpdates& updates,
                                           const std::string& property) {
    const WrittenField field = written_field(property);
    if (updates.empty()) throw value_error("No nodes to update");
    // Title sets only writes_title, Property sets only writes_property, and TitleAndProperty
    // ("name") sets both.
    const bool writes_property = field != WrittenField::Title;
    const bool writes_title = field != WrittenField::Property;
    const Stopwatch clock;
    NodeOperationReport report;
    report.operation = "update_node_properties";
    std::vector<std::string>& errors = report.errors;

    TouchedTypes touched;
    const char* type_name = nullptr;
    // Checks and counts only, so a stale index here costs an error and a skip and changes nothing.
    for_each_index_counted(updates.size(), [&](size_t i) {
        const auto& [node, value] = updates[i];
        if (!node) {
            ++report.nodes_skipped;
        } else if (!graph.is_live(*node)) {
            errors.push_back("Node index " + std::to_string(*node) + " not found in graph");
            ++report.nodes_skipped;
        } else {
            ++touched.of(graph.node_type(*node)).entries;
            // Only the first qualifying value decides the name; later values of other kinds are
            // not compared with it.
            if (!type_name && writes_property) type_name = recorded_type_name(value);
        }
        return true;
    });
    // When no live value has a storable kind, no type name is checked or recorded.
    if (type_name) record_type(graph, touched.list(), property, type_name, errors);

    // The title alone is no property: no type is recorded for it above, and
    // no property or composite index follows it.
    const NameId name = writes_property ? graph.intern(property) : kNoIndex;
    DeferredIndexes deferred;
    if (writes_property) {
        // Detached before any write, with each type's count of entries, and rebuilt after the
        // batch.
        for (const TouchedType& t : touched.list()) deferred.detach(graph, t.type, name, t.entries);
    }
    try {
        NodeBatch batch(graph, updates.size());
        // A stop here leaves the nodes before it updated and the indexes
        // rebuilt, as any failure of an update does.
        for_each_index_counted(updates.size(), [&](size_t i) {
            const auto& [node, value] = updates[i];
            if (!node) return true;
            if (!graph.is_live(*node)) {
                errors.push_back("Node index " + std::to_string(*node) + " is out of bounds");
                return true;
            }
            TouchedType& t = touched.of(graph.node_type(*node));
            // Made when the first node of a type is written. The plan names only the property, or
            // no column at all for a write to the title alone.
            if (!t.plan) {
                t.plan = batch.plan(
                    t.type, writes_property ? std::vector<NameId>{name} : std::vector<NameId>{});
            }
            // The unused side is passed empty. A 'title' write passes a title pointer and a span
            // of length 0, while a plain property write passes a null title pointer and one cell.
            Value cell = writes_property ? value : Value();
            Value title = writes_title ? value : Value();
            batch.update(*t.plan, *node, writes_title ? &title : nullptr,
                         std::span<Value>(&cell, writes_property ? 1 : 0),
                         ConflictHandling::Update);
            return true;
        });
        report.nodes_updated = batch.finish().updated;
    } catch (...) {
        deferred.rebuild(graph);
        throw;
    }
    deferred.rebuild(graph);

    // Added only when the report would otherwise be silent, for example when every entry had no
    // node.
    if (report.nodes_updated == 0 && errors.empty()) errors.push_back("No nodes were updated");
    report.processing_time_ms = clock.elapsed_ms();
    report.timestamp = utc_now();
    return report;
}

}  // namespace tw
