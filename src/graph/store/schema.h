// The user schema against the stored graph (validation findings and their
// messages), and the text summary of the types that loads recorded.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "graph/store/dir_graph.h"
#include "graph/store/schema_definition.h"

namespace tw {

struct MissingRequiredField {
    std::string node_type, node_title, field;
};
struct TypeMismatch {
    std::string node_type, node_title, field, expected_type, actual_type;
};
struct InvalidConnectionEndpoint {
    std::string connection_type, expected_source, expected_target, actual_source, actual_target;
};
struct MissingConnectionProperty {
    std::string connection_type, source_title, target_title, property;
};
struct UndefinedNodeType {
    std::string node_type;
    uint64_t count = 0;
};
struct UndefinedConnectionType {
    std::string connection_type;
    uint64_t count = 0;
};

using SchemaValidationError =
    std::variant<MissingRequiredField, TypeMismatch, InvalidConnectionEndpoint,
                 MissingConnectionProperty, UndefinedNodeType, UndefinedConnectionType>;

// "missing_required_field", "type_mismatch", ...
const char* error_type_name(const SchemaValidationError& finding) noexcept;
std::string validation_message(const SchemaValidationError& finding);

// All findings: nodes of the declared types, then (strict) undeclared node
// types, then connections of the declared types, then (strict) undeclared
// connection types that have edges.
std::vector<SchemaValidationError> validate_against_schema(const DirGraph& graph,
                                                           const SchemaDefinition& schema,
                                                           bool strict);

// "Graph Schema:" followed by every recorded node type and connection type
// with their property type names, all sorted by byte order.
std::string schema_summary_text(const DirGraph& graph);

}  // namespace tw
