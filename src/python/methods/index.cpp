// Management of property and composite indexes. Read-only queries never
// intern a name they are given: a name the store does not know has no index.
#include <optional>
#include <string>
#include <vector>

#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// The node type and property texts that every single-property index method takes as its first two
// arguments.
struct PropertyArgs {
    std::string node_type;
    std::string property;
};

PropertyArgs property_args(PyObject* const* args) {
    return {arg_str(args[0], "node_type"), arg_str(args[1], "property")};
}

// The node type and ordered property list that every composite index method takes; order matters,
// as a, b and b, a are different indexes.
struct CompositeArgs {
    std::string node_type;
    std::vector<std::string> properties;
};

CompositeArgs composite_args(PyObject* const* args) {
    return {arg_str(args[0], "node_type"), arg_str_list(args[1], "properties")};
}

// Only looks names up and never interns them: if either the type or the property is unknown the
// result is nullopt, which callers turn into False or None.
std::optional<PropertyIndexKey> find_key(const DirGraph& graph, const PropertyArgs& a) {
    auto type = graph.find_name(a.node_type);
    auto property = graph.find_name(a.property);
    if (!type || !property) return std::nullopt;
    return PropertyIndexKey{*type, *property};
}

// Stops at the first property name the store does not know; the ids keep the caller's order, since
// the index key depends on it.
std::optional<CompositeIndexKey> find_key(const DirGraph& graph, const CompositeArgs& a) {
    auto type = graph.find_name(a.node_type);
    if (!type) return std::nullopt;
    CompositeIndexKey key{*type, {}};
    key.properties.reserve(a.properties.size());
    for (const auto& property : a.properties) {
        auto id = graph.find_name(property);
        if (!id) return std::nullopt;
        key.properties.push_back(*id);
    }
    return key;
}

// Turns stored name ids back into their texts, in the same order.
PyObject* name_list(const DirGraph& graph, const std::vector<NameId>& names) {
    return filled_list(names.size(), [&](size_t i) { return py_str(graph.name(names[i])); })
        .release();
}

// One dict an index: its node type, and under `key` what `describe` makes of
// the index key.
template <class Indexes, class Describe>
PyObject* index_entries(const DirGraph& graph, const Indexes& indexes, const char* key,
                        Describe describe) {
    // put returning false ends the walk early; entries appear in the container's own iteration
    // order.
    return list_filled_in_order(indexes.size(),
                                [&](auto put) {
                                    for (const auto& entry : indexes) {
                                        // Each dict is owned by its PyRef until it is handed to
                                        // put.
                                        PyRef dict = new_dict();
                                        dict_set(dict.get(), "type",
                                                 py_str(graph.name(entry.first.node_type)));
                                        dict_set(dict.get(), key, describe(entry.first));
                                        if (!put(dict.release())) return;
                                    }
                                })
        .release();
}

}  // namespace

// Interns both names, so a type or property never seen before is added to the store's names; an
// index that already exists is built again. The dict echoes the caller's texts, and "created" is
// True every time.
PyObject* m_create_index(GraphObject* self, PyObject* const* args) {
    const PropertyArgs a = property_args(args);
    // store_for_write gives this object a store it may change, and it comes before interning
    // because intern adds names.
    DirGraph& graph = self->record.store_for_write();
    const size_t distinct = graph.create_index(graph.intern(a.node_type), graph.intern(a.property),
                                               IndexBuild::Stoppable);
    PyRef dict = new_dict();
    dict_set(dict.get(), "type", py_str(a.node_type));
    dict_set(dict.get(), "property", py_str(a.property));
    dict_set(dict.get(), "unique_values", py_u64(distinct));
    dict_set(dict.get(), "created", py_bool(true));
    return dict.release();
}

// Uses find_key rather than intern, so naming an unknown type or property adds nothing and returns
// False.
PyObject* m_drop_index(GraphObject* self, PyObject* const* args) {
    const PropertyArgs a = property_args(args);
    DirGraph& graph = self->record.store_for_write();
    const auto key = find_key(graph, a);
    // drop_index runs only when both names resolve; its own result tells whether an index was
    // there.
    return py_bool(key && graph.drop_index(key->node_type, key->property));
}

PyObject* m_has_index(GraphObject* self, PyObject* const* args) {
    const PropertyArgs a = property_args(args);
    // Read-only methods use the shared store directly; no write access is taken.
    const DirGraph& graph = *self->record.inner;
    const auto key = find_key(graph, a);
    return py_bool(key && graph.has_index(key->node_type, key->property));
}

// Returns None both when a name is unknown and when the names exist but carry no index.
PyObject* m_index_stats(GraphObject* self, PyObject* const* args) {
    const PropertyArgs a = property_args(args);
    const DirGraph& graph = *self->record.inner;
    const auto key = find_key(graph, a);
    const auto stats = key ? graph.get_index_stats(key->node_type, key->property) : std::nullopt;
    if (!stats) Py_RETURN_NONE;
    PyRef dict = new_dict();
    PyObject* d = dict.get();
    // type and property echo the caller's texts, not names read back from the store.
    dict_set(d, "type", py_str(a.node_type));
    dict_set(d, "property", py_str(a.property));
    dict_set(d, "unique_values", py_u64(stats->unique_values));
    dict_set(d, "total_entries", py_u64(stats->total_entries));
    dict_set(d, "avg_entries_per_value", py_float(stats->avg_entries_per_value));
    return dict.release();
}

// Lists only single-property indexes; composite ones have their own list.
PyObject* m_list_indexes(GraphObject* self, PyObject* const*) {
    const DirGraph& graph = *self->record.inner;
    return index_entries(graph, graph.property_indexes(), "property",
                         [&](const auto& key) { return py_str(graph.name(key.property)); });
}

// Rebuilds every property index by creating it again from its key, and returns how many keys there
// were, 0 when there are no indexes.
PyObject* m_rebuild_indexes(GraphObject* self, PyObject* const*) {
    DirGraph& graph = self->record.store_for_write();
    // The keys are copied out first because create_index may change the very container the loop
    // would otherwise be walking.
    std::vector<PropertyIndexKey> keys;
    keys.reserve(graph.property_indexes().size());
    for (const auto& entry : graph.property_indexes()) keys.push_back(entry.first);
    for (const auto& key : keys) {
        graph.create_index(key.node_type, key.property, IndexBuild::Stoppable);
    }
    return py_u64(keys.size());
}

// Interns the type and each property in the caller's order, so indexes on a, b and on b, a stay
// distinct; unknown names are added to the store.
PyObject* m_create_composite_index(GraphObject* self, PyObject* const* args) {
    const CompositeArgs a = composite_args(args);
    DirGraph& graph = self->record.store_for_write();
    std::vector<NameId> names;
    names.reserve(a.properties.size());
    for (const auto& property : a.properties) names.push_back(graph.intern(property));
    const size_t distinct =
        graph.create_composite_index(graph.intern(a.node_type), names, IndexBuild::Stoppable);
    PyRef dict = new_dict();
    dict_set(dict.get(), "type", py_str(a.node_type));
    dict_set(dict.get(), "properties", str_list(a.properties).release());
    dict_set(dict.get(), "unique_combinations", py_u64(distinct));
    return dict.release();
}

// Like drop_index: lookup without interning, and False when a name is unknown or no such index
// exists.
PyObject* m_drop_composite_index(GraphObject* self, PyObject* const* args) {
    const CompositeArgs a = composite_args(args);
    DirGraph& graph = self->record.store_for_write();
    const auto key = find_key(graph, a);
    return py_bool(key && graph.drop_composite_index(key->node_type, key->properties));
}

// Answers False when any name is unknown, before the store is asked about the index.
PyObject* m_has_composite_index(GraphObject* self, PyObject* const* args) {
    const CompositeArgs a = composite_args(args);
    const DirGraph& graph = *self->record.inner;
    const auto key = find_key(graph, a);
    return py_bool(key && graph.has_composite_index(key->node_type, key->properties));
}

// Same shape as index_stats: None when a name is unknown or the index is missing.
PyObject* m_composite_index_stats(GraphObject* self, PyObject* const* args) {
    const CompositeArgs a = composite_args(args);
    const DirGraph& graph = *self->record.inner;
    const auto key = find_key(graph, a);
    const auto stats =
        key ? graph.get_composite_index_stats(key->node_type, key->properties) : std::nullopt;
    if (!stats) Py_RETURN_NONE;
    PyRef dict = new_dict();
    PyObject* d = dict.get();
    dict_set(d, "type", py_str(a.node_type));
    dict_set(d, "properties", str_list(a.properties).release());
    // The stats record names its field unique_values; here it is reported as unique_combinations,
    // and the average under avg_entries_per_combination.
    dict_set(d, "unique_combinations", py_u64(stats->unique_values));
    dict_set(d, "total_entries", py_u64(stats->total_entries));
    dict_set(d, "avg_entries_per_combination", py_float(stats->avg_entries_per_value));
    return dict.release();
}

// Each entry gives its type and its property names in index order.
PyObject* m_list_composite_indexes(GraphObject* self, PyObject* const*) {
    const DirGraph& graph = *self->record.inner;
    return index_entries(graph, graph.composite_indexes(), "properties",
                         [&](const auto& key) { return name_list(graph, key.properties); });
}

namespace {

// Rows that build, drop or rebuild take an exclusive borrow; listing, checks and stats take a
// shared one.
const MethodRow kRows[] = {
    {"create_index", "(node_type, property)", Borrow::Exclusive, m_create_index,
     "Create or rebuild an index on one property of one node type.\n"
     "\n"
     "node_type: the node type; property: the property name.\n"
     "Equality filters on the property then look values up instead of scanning. Loads,\n"
     "update, store_as writes and Cypher writes keep the index current.\n"
     "Returns a dict with type, property, unique_values and created."},
    {"drop_index", "(node_type, property)", Borrow::Exclusive, m_drop_index,
     "Remove a property index.\n"
     "\n"
     "node_type: the node type; property: the property name.\n"
     "Returns True when an index was removed, False when there was none."},
    {"list_indexes", "()", Borrow::Shared, m_list_indexes,
     "List the property indexes.\n"
     "\n"
     "Returns a list of dicts with 'type' and 'property'."},
    {"has_index", "(node_type, property)", Borrow::Shared, m_has_index,
     "Tell whether a property index exists.\n"
     "\n"
     "node_type: the node type; property: the property name.\n"
     "Returns a bool."},
    {"index_stats", "(node_type, property)", Borrow::Shared, m_index_stats,
     "Describe a property index.\n"
     "\n"
     "node_type: the node type; property: the property name.\n"
     "Returns a dict with type, property, unique_values, total_entries and\n"
     "avg_entries_per_value, or None when there is no such index."},
    {"rebuild_indexes", "()", Borrow::Exclusive, m_rebuild_indexes,
     "Rebuild every property index from the current nodes.\n"
     "\n"
     "Composite indexes are left as they are (reindex() rebuilds them).\n"
     "Returns the number of indexes rebuilt."},
    {"create_composite_index", "(node_type, properties)", Borrow::Exclusive,
     m_create_composite_index,
     "Create or rebuild an index on a combination of properties of one node type.\n"
     "\n"
     "node_type: the node type; properties: list of property names, in index order\n"
     "    (an index on a, b differs from one on b, a).\n"
     "Filters testing all of these properties for equality then look values up.\n"
     "Returns a dict with type, properties and unique_combinations."},
    {"drop_composite_index", "(node_type, properties)", Borrow::Exclusive, m_drop_composite_index,
     "Remove a composite index.\n"
     "\n"
     "node_type: the node type; properties: list of property names, in index order\n"
     "    (an index on a, b differs from one on b, a).\n"
     "Returns True when an index was removed, False when there was none."},
    {"list_composite_indexes", "()", Borrow::Shared, m_list_composite_indexes,
     "List the composite indexes.\n"
     "\n"
     "Returns a list of dicts with 'type' and 'properties'."},
    {"has_composite_index", "(node_type, properties)", Borrow::Shared, m_has_composite_index,
     "Tell whether a composite index exists.\n"
     "\n"
     "node_type: the node type; properties: list of property names, in index order\n"
     "    (an index on a, b differs from one on b, a).\n"
     "Returns a bool."},
    {"composite_index_stats", "(node_type, properties)", Borrow::Shared, m_composite_index_stats,
     "Describe a composite index.\n"
     "\n"
     "node_type: the node type; properties: list of property names, in index order\n"
     "    (an index on a, b differs from one on b, a).\n"
     "Returns a dict with type, properties, unique_combinations, total_entries and\n"
     "avg_entries_per_combination, or None when there is no such index."},
};

}  // namespace

const MethodFamily kIndexMethods{kRows};

}  // namespace tw::py
