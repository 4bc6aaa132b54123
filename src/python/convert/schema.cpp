#include "python/convert/schema.h"

#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/tuple_items.h"

namespace tw::py {
namespace {

std::string text_of(PyObject* obj) {
    if (!PyUnicode_Check(obj)) throw type_error(cannot_convert(obj, "str"));
    return str_of(obj);
}

// The (key, value) pairs of a dictionary, taken up front so that the walk
// does not depend on the dictionary staying unchanged.
PyRef items_of(PyObject* dict) {
    return own(PyDict_Items(dict));
}

template <class Fn>
void for_each_item(PyObject* dict, Fn&& fn) {
    PyRef items = items_of(dict);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
        PyObject* pair = PyList_GET_ITEM(items.get(), i);
        fn(PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1));
    }
}

// A dictionary's value under `key`, or an empty handle when it has none.
PyRef lookup(PyObject* dict, const char* key) {
    PyRef name = own(PyUnicode_FromString(key));
    PyObject* value = PyDict_GetItemWithError(dict, name.get());
    if (!value && PyErr_Occurred()) throw PyErrorAlreadySet{};
    return PyRef::borrow(value);
}

// A list or other sequence of texts; a bare text is refused.
std::vector<std::string> text_list(PyObject* obj) {
    if (PyUnicode_Check(obj)) throw type_error("a str is not accepted as a list of texts");
    if (!PySequence_Check(obj)) throw type_error(cannot_convert(obj, "Sequence"));
    PyRef items = items_snapshot(obj);
    return convert_tuple_items(items.get(), text_of);
}

std::vector<std::string> optional_text_list(PyObject* dict, const char* key) {
    PyRef value = lookup(dict, key);
    return value ? text_list(value.get()) : std::vector<std::string>{};
}

TypeNameMap type_names(PyObject* dict, const char* key, const char* refusal) {
    TypeNameMap map;
    PyRef value = lookup(dict, key);
    if (!value) return map;
    if (!PyDict_Check(value.get())) throw type_error(refusal);
    for_each_item(value.get(), [&](PyObject* name, PyObject* type) {
        std::string name_text = text_of(name);
        map.emplace_back(std::move(name_text), text_of(type));
    });
    return map;
}

NodeSchemaDefinition node_schema(const std::string& node_type, PyObject* value) {
    if (!PyDict_Check(value)) {
        throw type_error("Schema for node type '" + node_type + "' must be a dictionary");
    }
    NodeSchemaDefinition schema;
    schema.required = optional_text_list(value, "required");
    schema.optional = optional_text_list(value, "optional");
    schema.types = type_names(value, "types", "types must be a dictionary");
    return schema;
}

std::string endpoint(const std::string& connection_type, PyObject* dict, const char* key) {
    PyRef value = lookup(dict, key);
    if (!value) {
        throw key_error("Connection '" + connection_type + "' missing required '" + key +
                        "' field");
    }
    return text_of(value.get());
}

ConnectionSchemaDefinition connection_schema(const std::string& connection_type, PyObject* value) {
    if (!PyDict_Check(value)) {
        throw type_error("Schema for connection type '" + connection_type +
                         "' must be a dictionary");
    }
    ConnectionSchemaDefinition schema;
    schema.source = endpoint(connection_type, value, "source");
    schema.target = endpoint(connection_type, value, "target");
    if (PyRef cardinality = lookup(value, "cardinality")) {
        schema.cardinality = text_of(cardinality.get());
    }
    schema.required_properties = optional_text_list(value, "required_properties");
    schema.property_types =
        type_names(value, "property_types", "property_types must be a dictionary");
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
    for (const auto& [name, entry] : entries) {
        PyRef key(py_str(name));
        dict_set(dict.get(), key.get(), to_py(entry));
    }
    return dict.release();
}

}  // namespace

SchemaDefinition schema_from_py(PyObject* schema) {
    SchemaDefinition definition;
    // Node schemas are read completely before connection schemas.
    PyRef nodes = lookup(schema, "nodes");
    if (nodes && PyDict_Check(nodes.get())) {
        for_each_item(nodes.get(), [&](PyObject* key, PyObject* value) {
            std::string node_type = text_of(key);
            NodeSchemaDefinition node = node_schema(node_type, value);
            definition.node_schemas.emplace_back(std::move(node_type), std::move(node));
        });
    }
    PyRef connections = lookup(schema, "connections");
    if (connections && PyDict_Check(connections.get())) {
        for_each_item(connections.get(), [&](PyObject* key, PyObject* value) {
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
    dict_set(dict.get(), "nodes", named_entries_to_py(schema.node_schemas, node_schema_to_py));
    dict_set(dict.get(), "connections",
             named_entries_to_py(schema.connection_schemas, connection_schema_to_py));
    return dict.release();
}

}  // namespace tw::py
