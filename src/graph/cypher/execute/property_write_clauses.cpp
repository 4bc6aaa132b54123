// SET and REMOVE: writing and removing node properties, with the property
// and composite indexes kept current.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "datatypes/cancellation.h"
#include "datatypes/overloaded.h"
#include "datatypes/value_kinds.h"
#include "graph/cypher/execute/node_field.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/cypher/execute/property_writer.h"
#include "graph/cypher/execute/write_targets.h"

namespace tw::cypher {
namespace {

// Takes out of the store, for a rebuild at the end, the indexes on
// `property` that `rows` writes would cost more to keep current.
void expect_writes(DirGraph& graph, DeferredIndexes& deferred, NameId property, size_t rows) {
    std::vector<NameId> types;
    auto note = [&](NameId type) {
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    };
    for (const auto& entry : graph.property_indexes()) {
        if (entry.first.property == property) note(entry.first.node_type);
    }
    for (const auto& entry : graph.composite_indexes()) {
        const auto& names = entry.first.properties;
        if (std::find(names.begin(), names.end(), property) != names.end()) {
            note(entry.first.node_type);
        }
    }
    for (NameId type : types) deferred.detach(graph, type, property, rows);
}

}  // namespace

// A clause that failed partway still gets its detached indexes rebuilt and its written kinds
// recorded here; after a normal `finish()` this does nothing.
PropertyWriter::~PropertyWriter() {
    if (finished_) return;
    try {
        finish();
    } catch (...) {
        // The failure that ended the clause is the one reported. No forced
        // unwind (a thread being ended) is swallowed here: finish() reaches
        // only the store, never the cancellation check or other code outside
        // the engine, so no thread is ended inside it; and a destructor could
        // not pass one on.
    }
}

// Names are cached by the item's address, so a SET item repeated on every row is interned once, on
// its first row. A short linear scan suffices because a clause has few items.
NameId PropertyWriter::name_of(const SetProperty& item) {
    for (const auto& [known, name] : names_) {
        if (known == &item) return name;
    }
    const NameId name = context_.graph.intern(item.property);
    names_.emplace_back(&item, name);
    return name;
}

void PropertyWriter::expect(const std::vector<SetItem>& items, size_t rows) {
    // With no rows nothing is detached, so `finish()` has nothing to rebuild.
    if (rows == 0) return;
    for (const SetItem& item : items) {
        const auto* property = std::get_if<SetProperty>(&item);
        // Title writes go to the node title (see `write_item`), never into a stored property, so
        // no property index needs detaching for them.
        if (!property || property->property == "title") continue;
        expect_writes(context_.graph, deferred_, name_of(*property), rows);
    }
}

void PropertyWriter::write(const std::vector<SetItem>& items, const ResultRow& row) {
    // Cancellation is checked once per row, before any of its items are written.
    poll_cancellation();
    for (const SetItem& item : items) {
        if (const auto* label = std::get_if<SetLabel>(&item)) {
            fail("SET label (SET " + label->variable + ":" + label->label +
                 ") is not yet supported");
        }
        write_item(std::get<SetProperty>(item), row);
    }
}

void PropertyWriter::write_item(const SetProperty& item, const ResultRow& row) {
    // These checks come before the binding lookup, so they reject the item even on rows where the
    // variable is null.
    if (item.property == "id") fail("Cannot SET node id \u2014 it is immutable");
    if (node_field_of(item.property) == NodeField::Type)
        fail("Cannot SET node type via property assignment");
    const NodeIndex* node = row.node_bindings.find(item.variable);
    if (!node) {
        // OPTIONAL MATCH found no node to write on this row.
        if (holds_null(row, item.variable)) return;
        fail(not_bound_to_node(item.variable, "SET"));
    }
    // The value is evaluated before the liveness check, so an evaluation error is raised even for
    // a node deleted earlier in the query.
    Value value = context_.executor.evaluate_for_storage(item.expression, row);
    DirGraph& graph = context_.graph;
    const NodeIndex n = *node;
    // A node deleted earlier is skipped and not counted in `properties_set`.
    if (!graph.is_live(n)) return;
    ++context_.stats.properties_set;
    if (item.property == "title") {
        graph.set_node_title(n, std::move(value));
        return;
    }
    // `name` is mirrored into the title from a copy, because `value` is moved into the property
    // store below.
    if (item.property == "name") graph.set_node_title(n, value);
    const NameId name = name_of(item);
    const NameId type = graph.node_type(n);
    // Null writes leave `written_` unchanged, so the kind recorded is the last non-null kind. For
    // example, writing 1 and then "a" to the same type and property records the string kind.
    if (!value.is_null()) {
        auto same = std::find_if(written_.begin(), written_.end(), [&](const WrittenType& w) {
            return w.node_type == type && w.property == name;
        });
        if (same == written_.end()) {
            written_.push_back(WrittenType{type, name, value.kind()});
        } else {
            same->kind = value.kind();
        }
    }
    // The old value is copied before `set_node_property` overwrites it, so the index update can
    // drop its entry. It is nullptr when the node had no such property.
    std::optional<Value> old;
    if (const Value* stored = graph.node_property(n, name)) old = *stored;
    graph.set_node_property(n, name, std::move(value));
    // The stored value is read back because `value` was moved from.
    graph.update_indexes_for_property_change(type, n, name, old ? &*old : nullptr,
                                             *graph.node_property(n, name));
}

void PropertyWriter::finish() {
    // Set first, so that if the rebuild throws, the destructor does not run `finish` a second
    // time.
    finished_ = true;
    DirGraph& graph = context_.graph;
    deferred_.rebuild(graph);
    for (const WrittenType& w : written_) {
        graph.update_node_type_metadata(graph.name(w.node_type),
                                        {{graph.name(w.property), value_kind_name(w.kind)}});
    }
}

ResultSet run_set(MutationContext& context, const std::vector<SetItem>& items, ResultSet input) {
    PropertyWriter writer(context);
    // Indexes are detached before the first write, so no write pays to keep them current.
    writer.expect(items, input.rows.size());
    for (const ResultRow& row : input.rows) writer.write(items, row);
    // Called directly so that a rebuild error propagates; the destructor would swallow it.
    writer.finish();
    return input;
}

ResultSet run_remove(MutationContext& context, const std::vector<RemoveItem>& items,
                     ResultSet input) {
    DirGraph& graph = context.graph;
    DeferredIndexes deferred;
    std::vector<NameId> names;
    for (const RemoveItem& item : items) {
        const auto* property = std::get_if<RemoveProperty>(&item);
        // `kNoIndex` holds the place of a label item, so `names[i]` stays aligned with `items[i]`.
        names.push_back(property ? graph.intern(property->property) : kNoIndex);
        if (property && !input.rows.empty()) {
            expect_writes(graph, deferred, names.back(), input.rows.size());
        }
    }
    // The rebuild runs on both the failure path and the normal path, so an error partway leaves
    // the detached indexes restored.
    try {
        for (const ResultRow& row : input.rows) {
            poll_cancellation();
            for (size_t i = 0; i < items.size(); ++i) {
                if (const auto* label = std::get_if<RemoveLabel>(&items[i])) {
                    fail("REMOVE label (REMOVE " + label->variable + ":" + label->label +
                         ") is not supported \u2014 tamblewick uses single node_type");
                }
                const auto& item = std::get<RemoveProperty>(items[i]);
                if (item.property == "id") fail("Cannot REMOVE node id \u2014 it is immutable");
                if (node_field_of(item.property) == NodeField::Type)
                    fail("Cannot REMOVE node type");
                const NodeIndex* node = row.node_bindings.find(item.variable);
                if (!node) {
                    if (holds_null(row, item.variable)) continue;
                    fail(not_bound_to_node(item.variable, "REMOVE"));
                }
                if (!graph.is_live(*node)) continue;
                // An absent property yields nothing: no count and no index change. Otherwise the
                // old value is used to locate its index entries.
                std::optional<Value> old = graph.remove_node_property(*node, names[i]);
                if (!old) continue;
                ++context.stats.properties_removed;
                graph.remove_property_from_indexes(graph.node_type(*node), *node, names[i], *old);
            }
        }
    } catch (...) {
        deferred.rebuild(graph);
        throw;
    }
    deferred.rebuild(graph);
    return input;
}

}  // namespace tw::cypher
