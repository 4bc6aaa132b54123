// The user schema (define, read back, clear, validate) and the summary of the
// recorded types.
#include <variant>

#include "datatypes/errors.h"
#include "graph/store/schema.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/convert/schema.h"
#include "python/graph_object.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// A new object over the receiver's (already changed) store and selection.
PyObject* wrap_receiver(GraphObject* self) {
    // Called only after the write has been made through store_for_write, so the new object sees
    // the changed schema.
    return wrap_in_python_object(self->record.copy_record());
}

// Builds one dict per finding: error_type first, then the fields of its alternative, then message.
PyObject* finding_to_py(const SchemaValidationError& finding) {
    PyRef dict = new_dict();
    PyObject* d = dict.get();
    dict_set(d, "error_type", py_str(error_type_name(finding)));
    // The visitor holds the dict and has one overload per finding kind; std::visit needs every
    // alternative of the variant covered, so a new kind of finding needs its own overload here.
    struct Fields {
        PyObject* d;
        void operator()(const MissingRequiredField& f) const {
            dict_set(d, "node_type", py_str(f.node_type));
            dict_set(d, "node_title", py_str(f.node_title));
            dict_set(d, "field", py_str(f.field));
        }
        void operator()(const TypeMismatch& f) const {
            dict_set(d, "node_type", py_str(f.node_type));
            dict_set(d, "node_title", py_str(f.node_title));
            dict_set(d, "field", py_str(f.field));
            dict_set(d, "expected_type", py_str(f.expected_type));
            dict_set(d, "actual_type", py_str(f.actual_type));
        }
        void operator()(const InvalidConnectionEndpoint& f) const {
            dict_set(d, "connection_type", py_str(f.connection_type));
            dict_set(d, "expected_source", py_str(f.expected_source));
            dict_set(d, "expected_target", py_str(f.expected_target));
            dict_set(d, "actual_source", py_str(f.actual_source));
            dict_set(d, "actual_target", py_str(f.actual_target));
        }
        void operator()(const MissingConnectionProperty& f) const {
            dict_set(d, "connection_type", py_str(f.connection_type));
            dict_set(d, "source_title", py_str(f.source_title));
            dict_set(d, "target_title", py_str(f.target_title));
            dict_set(d, "property", py_str(f.property));
        }
        void operator()(const UndefinedNodeType& f) const {
            dict_set(d, "node_type", py_str(f.node_type));
            // count is converted with py_u64, as an unsigned 64-bit value.
            dict_set(d, "count", py_u64(f.count));
        }
        void operator()(const UndefinedConnectionType& f) const {
            dict_set(d, "connection_type", py_str(f.connection_type));
            dict_set(d, "count", py_u64(f.count));
        }
    };
    std::visit(Fields{d}, finding);
    // The message comes from validation_message and is set after the kind-specific fields.
    dict_set(d, "message", py_str(validation_message(finding)));
    // release passes ownership of the dict to the caller.
    return dict.release();
}

}  // namespace

PyObject* m_get_schema(GraphObject* self, PyObject* const*) {
    // The summary comes from the types the store has recorded, not from the schema set by
    // define_schema.
    return py_str(schema_summary_text(*self->record.inner));
}

PyObject* m_define_schema(GraphObject* self, PyObject* const* args) {
    PyObject* schema = args[0];
    // A non-dict argument raises an argument type error naming schema_dict before any conversion
    // is tried.
    if (!PyDict_Check(schema)) {
        raise_argument_type_error("schema_dict", cannot_convert(schema, "dict"));
    }
    SchemaDefinition definition = schema_from_py(schema);
    // store_for_write yields the writable store; the parsed definition is moved in, replacing any
    // earlier schema.
    self->record.store_for_write().set_schema(std::move(definition));
    return wrap_receiver(self);
}

PyObject* m_has_schema(GraphObject* self, PyObject* const*) {
    // Only whether a schema is set is reported, not its content.
    return py_bool(self->record.inner->schema().has_value());
}

PyObject* m_clear_schema(GraphObject* self, PyObject* const*) {
    // Setting nullopt removes the schema; this works the same when none was set.
    self->record.store_for_write().set_schema(std::nullopt);
    return wrap_receiver(self);
}

PyObject* m_get_schema_definition(GraphObject* self, PyObject* const*) {
    const auto& schema = self->record.inner->schema();
    // No schema gives None rather than an empty dict.
    if (!schema) Py_RETURN_NONE;
    return schema_to_py(*schema);
}

PyObject* m_validate_schema(GraphObject* self, PyObject* const* args) {
    // strict defaults to false when absent or None.
    const bool strict = arg_opt_bool(args[0], "strict").value_or(false);
    const DirGraph& graph = *self->record.inner;
    // Validation without a schema raises before validate_against_schema is reached.
    if (!graph.schema()) {
        throw runtime_error("No schema defined. Call define_schema() first.");
    }
    const auto findings = validate_against_schema(graph, *graph.schema(), strict);
    // filled_list builds one finding dict per index, in the order validate_against_schema returned
    // them.
    return filled_list(findings.size(), [&](size_t i) { return finding_to_py(findings[i]); })
        .release();
}

namespace {

// define_schema and clear_schema are Borrow::Exclusive because they write the store; the other
// rows only read and are Shared.
const MethodRow kRows[] = {
    {"get_schema", "()", Borrow::Shared, m_get_schema,
     "Summarise the node and connection types the loaded data has recorded.\n"
     "\n"
     "Returns a text listing every node type with its property types and every\n"
     "connection type with its source and target types and property types (Unknown:\n"
     "connection property types are not tracked). The schema given to define_schema is\n"
     "not shown."},
    {"define_schema", "(schema_dict)", Borrow::Exclusive, m_define_schema,
     "Declare what the graph is expected to hold, replacing any earlier schema.\n"
     "\n"
     "schema_dict: dict with 'nodes' (node type -> {'required', 'optional', 'types'}) and\n"
     "    'connections' (connection type -> {'source', 'target', 'cardinality',\n"
     "    'required_properties', 'property_types'}); 'source' and 'target' are required.\n"
     "The schema is stored with this graph's data; returns a new KnowledgeGraph over it."},
    {"validate_schema", "(strict=None)", Borrow::Shared, m_validate_schema,
     "Check the whole graph against the schema given to define_schema.\n"
     "\n"
     "strict: True also reports node and connection types the schema does not declare.\n"
     "A connection's cardinality and property_types are not checked.\n"
     "Returns a list of findings, each a dict with 'error_type', its fields and 'message';\n"
     "an empty list means the graph conforms. Raises RuntimeError without a schema."},
    {"has_schema", "()", Borrow::Shared, m_has_schema,
     "Tell whether a schema has been defined.\n"
     "\n"
     "Returns a bool."},
    {"clear_schema", "()", Borrow::Exclusive, m_clear_schema,
     "Remove the schema given to define_schema.\n"
     "\n"
     "The schema is removed from this graph's data; returns a new KnowledgeGraph over it."},
    {"get_schema_definition", "()", Borrow::Shared, m_get_schema_definition,
     "Return the schema given to define_schema.\n"
     "\n"
     "Returns it in the dict form define_schema takes, or None when there is none."},
};

}  // namespace

// kSchemaMethods exposes the schema table as one family.
const MethodFamily kSchemaMethods{kRows};

}  // namespace tw::py
