/*
 * Converts the user schema between its Python dictionary form and SchemaDefinition. Reading takes
 * a snapshot of each dictionary's items and builds the node schemas first, then the connection
 * schemas, each from its own nested dictionary; an entry of the wrong type or a missing endpoint
 * raises at once. Entries keep the order of the dictionaries they came from. Writing builds new
 * nested dictionaries and hands each finished one to its parent.
 */
#include "python/convert/schema.h"

#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/dict_items.h"
#include "python/tuple_items.h"

namespace tw::py {
namespace {

// Only a str or a subclass of str is taken; an int or bytes key raises TypeError rather than being
// turned into text.
std::string text_of(PyObject* obj) {
    if (!PyUnicode_Check(obj)) throw type_error(cannot_convert(obj, "str"));
    return str_of(obj);
}

// Each dictionary is read from a snapshot of its items: reading a value may
// run Python code (the iterator of a sequence of texts) that changes the
// dictionaries, and a value looked up afterwards is then still the one given.
template <class Fn>
void for_each_item(PyObject* dict, Fn&& fn) {
    for (const DictItem& item : dict_items_snapshot(dict)) fn(item.key.get(), item.value.get());
}

// A list or other sequence of texts; a bare text is refused.
std::vector<std::string> text_list(PyObject* obj) {
    // A str is itself a sequence of one-letter strs, so without this check "abc" would be read as
    // ["a", "b", "c"].
    if (PyUnicode_Check(obj)) throw type_error("a str is not accepted as a list of texts");
    if (!PySequence_Check(obj)) throw type_error(cannot_convert(obj, "Sequence"));
    // The items are taken all at once, so any Python code behind the sequence runs before text_of
    // walks a fixed set of items.
    PyRef items = items_snapshot(obj);
    return convert_tuple_items(items.get(), text_of);
}

std::vector<std::string> optional_text_list(const DictItems& dict, const char* key) {
    PyObject* value = value_under_text(dict, key);
    // A missing key and an empty list both give an empty vector, so the two cannot be told apart
    // afterwards.
    return value ? text_list(value) : std::vector<std::string>{};
}

TypeNameMap type_names(const DictItems& dict, const char* key, const char* refusal) {
    TypeNameMap map;
    PyObject* value = value_under_text(dict, key);
    if (!value) return map;
    if (!PyDict_Check(value)) throw type_error(refusal);
    for_each_item(value, [&](PyObject* name, PyObject* type) {
        // The name is converted in its own statement because the order in which emplace_back's
        // arguments are evaluated is unspecified; this way a bad key is always reported before its
        // value.
        std::string name_text = text_of(name);
        map.emplace_back(std::move(name_text), text_of(type));
    });
    return map;
}

NodeSchemaDefinition node_schema(const std::string& node_type, PyObject* value) {
    if (!PyDict_Check(value)) {
        throw type_error("Schema for node type '" + node_type + "' must be a dictionary");
    }
    const DictItems dict = dict_items_snapshot(value);
    NodeSchemaDefinition schema;
    schema.required = optional_text_list(dict, "required");
    schema.optional = optional_text_list(dict, "optional");
    schema.types = type_names(dict, "types", "types must be a dictionary");
    return schema;
}

std::string endpoint(const std::string& connection_type, const DictItems& dict, const char* key) {
    PyObject* value = value_under_text(dict, key);
    // "source" is checked before "target", so a dictionary missing both reports "source", e.g.
    // "Connection 'owns' missing required 'source' field".
    if (!value) {
        throw key_error("Connection '" + connection_type + "' missing required '" + key +
                        "' field");
    }
    return text_of(value);
}

ConnectionSchemaDefinition connection_schema(const std::string& connection_type, PyObject* value) {
    if (!PyDict_Check(value)) {
        throw type_error("Schema for connection type '" + connection_type +
                         "' must be a dictionary");
    }
    const DictItems dict = dict_items_snapshot(value);
    ConnectionSchemaDefinition schema;
    schema.source = endpoint(connection_type, dict, "source");
    schema.target = endpoint(connection_type, dict, "target");
    // Without the key, cardinality stays unset, and schema_to_py then writes no "cardinality" key.
    if (PyObject* cardinality = value_under_text(dict, "cardinality")) {
        schema.cardinality = text_of(cardinality);
    }
    schema.required_properties = optional_text_list(dict, "required_properties");
    schema.property_types =
        type_names(dict, "property_types", "property_types must be a dictionary");
    return schema;
}

// ---------------------------------------------------------------------------
// Writing

PyObject* type_names_to_py(const TypeNameMap& map) {
    PyRef dict = new_dict();
    for (const auto& [name, type] : map) {
        PyRef key(py_str(name));
        dict_set(dict.get(), key.get(), py_str(type));
    }
    return dict.release();
}

PyObject* node_schema_to_py(const NodeSchemaDefinition& schema) {
    PyRef dict = new_dict();
    dict_set(dict.get(), "required", str_list(schema.required).release());
    dict_set(dict.get(), "optional", str_list(schema.optional).release());
    dict_set(dict.get(), "types", type_names_to_py(schema.types));
    return dict.release();
}

PyObject* connection_schema_to_py(const ConnectionSchemaDefinition& schema) {
    PyRef dict = new_dict();
    dict_set(dict.get(), "source", py_str(schema.source));
    dict_set(dict.get(), "target", py_str(schema.target));
    if (schema.cardinality) dict_set(dict.get(), "cardinality", py_str(*schema.cardinality));
    // Empty lists and maps are left out, so a dictionary read without these keys writes back the
    // same; an explicit empty list is dropped the same way.
    if (!schema.required_properties.empty()) {
        dict_set(dict.get(), "required_properties", str_list(schema.required_properties).release());
    }
    if (!schema.property_types.empty()) {
        dict_set(dict.get(), "property_types", type_names_to_py(schema.property_types));
    }
    return dict.release();
}

template <class T, class Fn>
PyObject* named_entries_to_py(const std::vector<std::pair<std::string, T>>& entries, Fn&& to_py) {
    PyRef dict = new_dict();
    // Names are added in vector order, so the dictionary's order follows the definition's.
    for (const auto& [name, entry] : entries) {
        PyRef key(py_str(name));
        dict_set(dict.get(), key.get(), to_py(entry));
    }
    return dict.release();
}

}  // namespace

SchemaDefinition schema_from_py(PyObject* schema) {
    SchemaDefinition definition;
    const DictItems dict = dict_items_snapshot(schema);
    // Node schemas are read completely before connection schemas.
    PyObject* nodes = value_under_text(dict, "nodes");
    // A "nodes" value that is not a dictionary is skipped silently rather than raising, as is a
    // "connections" one below.
    if (nodes && PyDict_Check(nodes)) {
        for_each_item(nodes, [&](PyObject* key, PyObject* value) {
            std::string node_type = text_of(key);
            NodeSchemaDefinition node = node_schema(node_type, value);
            definition.node_schemas.emplace_back(std::move(node_type), std::move(node));
        });
    }
    // Read only after every node schema has been converted, so an error in a node schema is raised
    // before any connection schema is looked at.
    PyObject* connections = value_under_text(dict, "connections");
    if (connections && PyDict_Check(connections)) {
        for_each_item(connections, [&](PyObject* key, PyObject* value) {
            std::string connection_type = text_of(key);
            ConnectionSchemaDefinition connection = connection_schema(connection_type, value);
            definition.connection_schemas.emplace_back(std::move(connection_type),
                                                       std::move(connection));
        });
    }
    return definition;
}

PyObject* schema_to_py(const SchemaDefinition& schema) {
    PyRef dict = new_dict();
    // Both keys are always written, even when empty, although reading treats each of them as
    // optional.
    dict_set(dict.get(), "nodes", named_entries_to_py(schema.node_schemas, node_schema_to_py));
    dict_set(dict.get(), "connections",
             named_entries_to_py(schema.connection_schemas, connection_schema_to_py));
    return dict.release();
}

}  // namespace tw::py
