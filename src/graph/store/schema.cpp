/*
 * Checks the stored graph against a user schema and writes the schema summary text.
 * validate_against_schema first runs check_nodes for each declared node type. When strict, it then
 * lists the undeclared node types. Next it walks every live edge slot once, making one
 * ConnectionRule per connection type the first time that type is met, and checks the edges of
 * declared types with check_edge. When strict, it ends with the undeclared connection types. All
 * findings go into one vector in that order, and error_type_name and validation_message turn each
 * finding into text.
 */
#include "graph/store/schema.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "datatypes/value_ops.h"

namespace tw {
namespace {

// ---------------------------------------------------------------------------
// Declared and actual type names

using KindMask = uint32_t;

// Each value kind's enumerator picks one bit of the 32-bit mask.
constexpr KindMask bit(ValueKind kind) noexcept {
    return KindMask(1) << unsigned(kind);
}
// Marks a declared type name that is not recognized; check_nodes drops any field whose declared
// name maps to this mask.
constexpr KindMask kEveryKind = ~KindMask(0);

// The value kinds a declared type name accepts. Only ASCII letters need
// folding: no other character lower-cases into a letter of these names.
KindMask accepted_kinds(std::string_view declared) {
    // Folding makes "String", "STRING" and "string" all match.
    std::string lower(declared);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const KindMask integers = bit(ValueKind::Int64) | bit(ValueKind::UniqueId);
    if (lower == "str" || lower == "string") return bit(ValueKind::String);
    if (lower == "int" || lower == "i64" || lower == "integer") return integers;
    // A number type also accepts integers, so an Int64 stored in a field declared "float" is no
    // mismatch.
    if (lower == "f64" || lower == "float" || lower == "double" || lower == "number") {
        return integers | bit(ValueKind::Float64);
    }
    if (lower == "bool" || lower == "boolean") return bit(ValueKind::Boolean);
    if (lower == "date" || lower == "datetime") return bit(ValueKind::DateTime);
    if (lower == "null") return bit(ValueKind::Null);
    return kEveryKind;
}

// Gives the actual_type text of a TypeMismatch, in the same words the declared names use; UniqueId
// counts as an integer, and Null and Absent both read "null".
const char* actual_type_name(const Value& v) noexcept {
    switch (v.kind()) {
        case ValueKind::UniqueId:
        case ValueKind::Int64:
            return "integer";
        case ValueKind::Float64:
            return "float";
        case ValueKind::String:
            return "string";
        case ValueKind::Boolean:
            return "boolean";
        case ValueKind::DateTime:
            return "datetime";
        case ValueKind::Null:
        case ValueKind::Absent:
            break;
    }
    return "null";
}

// ---------------------------------------------------------------------------
// Reading the store

struct TypeAndTitle {
    std::string type;
    std::string title;
};

TypeAndTitle node_type_and_title(const DirGraph& graph, NodeIndex n) {
    // A removed endpoint reads "Unknown" for both its type and its title.
    if (!graph.is_live(n)) return {"Unknown", "Unknown"};
    const Value& title = graph.node_title(n);
    // A non-string title, such as a number, is shown through debug_text.
    return {graph.node_type_name(n),
            title.kind() == ValueKind::String ? std::string(title.as_string()) : debug_text(title)};
}

std::string node_title_text(const DirGraph& graph, NodeIndex n) {
    return node_type_and_title(graph, n).title;
}

// A name that never became a name of the store is a property nobody holds.
std::optional<NameId> find_property(const DirGraph& graph, const std::string& name) {
    // When this returns nullopt, callers report a required field as missing on every node or edge
    // checked.
    return graph.find_name(name);
}

// A stored Null counts as missing, the same as an absent property.
bool holds_non_null(const Value* v) {
    return v && !v->is_null();
}

// ---------------------------------------------------------------------------
// Pass 1: nodes of the declared types

struct RequiredField {
    const std::string* name;
    std::optional<NameId> property;
    bool intrinsic;  // id, type and title are always there
};

struct TypedField {
    const std::string* name;
    const std::string* declared;
    std::optional<NameId> property;
    KindMask accepted;
};

void check_nodes(const DirGraph& graph, const std::string& node_type,
                 const NodeSchemaDefinition& schema, std::vector<SchemaValidationError>& out) {
    const auto type = graph.find_name(node_type);
    if (!type) return;
    // If the type name was never interned, there are no nodes to check and no findings.
    const std::vector<NodeIndex>& nodes = graph.nodes_of_type(*type);
    if (nodes.empty()) return;

    std::vector<RequiredField> required;
    for (const auto& name : schema.required) {
        // These three come from the node itself, not its properties, so they are never reported
        // missing.
        const bool intrinsic = name == "id" || name == "type" || name == "title";
        required.push_back({&name, find_property(graph, name), intrinsic});
    }
    std::vector<TypedField> typed;
    for (const auto& [name, declared] : schema.types) {
        const KindMask accepted = accepted_kinds(declared);
        if (accepted == kEveryKind) continue;  // an unknown type name accepts everything
        // The names point into the schema, which outlives the findings built here.
        typed.push_back({&name, &declared, find_property(graph, name), accepted});
    }

    for (NodeIndex n : nodes) {
        // The type's list can still hold slots whose nodes were removed; those are skipped.
        if (!graph.is_live(n)) continue;
        std::optional<std::string> title;  // made only for a node with findings
        // The title is built at most once per node, and only when that node gets its first
        // finding.
        auto title_text = [&]() -> const std::string& {
            if (!title) title = node_title_text(graph, n);
            return *title;
        };
        for (const RequiredField& field : required) {
            if (field.intrinsic) continue;
            if (field.property && holds_non_null(graph.node_property(n, *field.property))) continue;
            out.push_back(MissingRequiredField{node_type, title_text(), *field.name});
        }
        for (const TypedField& field : typed) {
            // A property name the store never interned has no values to check.
            if (!field.property) continue;
            const Value* v = graph.node_property(n, *field.property);
            // An absent value is not a mismatch; a missing value is the required check's finding.
            // Kinds are accepted by mask: Int64 under "number" passes, and a String under "int"
            // fails.
            if (!v || (field.accepted & bit(v->kind()))) continue;
            out.push_back(TypeMismatch{node_type, title_text(), *field.name, *field.declared,
                                       actual_type_name(*v)});
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 3: connections of the declared types

struct ConnectionRule {
    const std::string* connection_type = nullptr;
    // edges counts the live edges of this type and becomes the count of an
    // UndefinedConnectionType.
    const ConnectionSchemaDefinition* schema = nullptr;  // null: undeclared
    std::vector<std::pair<const std::string*, std::optional<NameId>>> required;
    uint64_t edges = 0;
};

void check_edge(const DirGraph& graph, EdgeIndex e, const ConnectionRule& rule,
                std::vector<SchemaValidationError>& out) {
    const ConnectionSchemaDefinition& schema = *rule.schema;
    const TypeAndTitle source = node_type_and_title(graph, graph.edge_source(e));
    const TypeAndTitle target = node_type_and_title(graph, graph.edge_target(e));
    // The endpoints are compared by type name, and one finding covers both ends. A removed
    // endpoint's "Unknown" type fails unless the schema declares that name.
    if (source.type != schema.source || target.type != schema.target) {
        out.push_back(InvalidConnectionEndpoint{*rule.connection_type, schema.source, schema.target,
                                                source.type, target.type});
    }
    for (const auto& [name, property] : rule.required) {
        if (property && holds_non_null(graph.edge_property(e, *property))) continue;
        out.push_back(
            MissingConnectionProperty{*rule.connection_type, source.title, target.title, *name});
    }
}

}  // namespace

const char* error_type_name(const SchemaValidationError& finding) noexcept {
    // The order must follow the variant's alternatives, since index() picks the entry; a new
    // alternative needs a new name here.
    static constexpr const char* kNames[] = {
        "missing_required_field",      "type_mismatch",       "invalid_connection_endpoint",
        "missing_connection_property", "undefined_node_type", "undefined_connection_type"};
    return kNames[finding.index()];
}

std::string validation_message(const SchemaValidationError& finding) {
    struct Visitor {
        std::string operator()(const MissingRequiredField& f) const {
            return "Missing required field '" + f.field + "' on " + f.node_type + " node '" +
                   f.node_title + "'";
        }
        std::string operator()(const TypeMismatch& f) const {
            return "Type mismatch on " + f.node_type + " node '" + f.node_title + "': field '" +
                   f.field + "' expected " + f.expected_type + ", got " + f.actual_type;
        }
        std::string operator()(const InvalidConnectionEndpoint& f) const {
            // The two blanks before "but" are part of the message.
            return "Invalid connection '" + f.connection_type + "': expected " + f.expected_source +
                   "->" + f.expected_target + "  but found " + f.actual_source + "->" +
                   f.actual_target;
        }
        std::string operator()(const MissingConnectionProperty& f) const {
            return "Missing required property '" + f.property + "' on " + f.connection_type +
                   " connection from '" + f.source_title + "' to '" + f.target_title + "'";
        }
        std::string operator()(const UndefinedNodeType& f) const {
            return "Node type '" + f.node_type + "' (" + std::to_string(f.count) +
                   " nodes) exists in graph but not defined in schema";
        }
        std::string operator()(const UndefinedConnectionType& f) const {
            return "Connection type '" + f.connection_type + "' (" + std::to_string(f.count) +
                   " connections) exists in graph but not defined in schema";
        }
    };
    return std::visit(Visitor{}, finding);
}

std::vector<SchemaValidationError> validate_against_schema(const DirGraph& graph,
                                                           const SchemaDefinition& schema,
                                                           bool strict) {
    std::vector<SchemaValidationError> out;
    for (const auto& [node_type, node_schema] : schema.node_schemas) {
        check_nodes(graph, node_type, node_schema, out);
    }

    if (strict) {
        // Pairs each undeclared type name with the number of entries in that type's list.
        std::vector<std::pair<const std::string*, uint64_t>> undeclared;
        for (const auto& [type, nodes] : graph.type_lists()) {
            const std::string& name = graph.name(type);
            if (!schema.find_node_schema(name)) undeclared.emplace_back(&name, nodes.size());
        }
        // Sorting by name makes the order of these findings independent of the order of the type
        // lists.
        std::sort(undeclared.begin(), undeclared.end(),
                  [](const auto& a, const auto& b) { return *a.first < *b.first; });
        for (const auto& [name, count] : undeclared) out.push_back(UndefinedNodeType{*name, count});
    }

    // One rule per connection type met, in the order of first appearance.
    std::vector<ConnectionRule> rules;
    // Maps an edge type's NameId to the position of its rule in rules.
    HashMap<NameId, size_t> rule_of_type;
    for (EdgeIndex e = 0; e < graph.edge_slot_count(); ++e) {
        if (!graph.is_live_edge(e)) continue;
        // The index stored is rules.size() taken before emplace_back, so it equals the position
        // the new rule takes.
        auto [entry, inserted] = rule_of_type.try_emplace(graph.edge_type(e), rules.size());
        if (inserted) {
            ConnectionRule& rule = rules.emplace_back();
            rule.connection_type = &graph.edge_type_name(e);
            rule.schema = schema.find_connection_schema(*rule.connection_type);
            if (rule.schema) {
                // Required property names are looked up once per connection type, not once per
                // edge.
                for (const auto& name : rule.schema->required_properties) {
                    rule.required.emplace_back(&name, find_property(graph, name));
                }
            }
        }
        // The rule is fetched again by index because emplace_back may have moved the vector, and
        // the reference from the branch above only exists when the rule was just inserted.
        ConnectionRule& rule = rules[entry->second];
        ++rule.edges;
        // Edges of undeclared types are only counted.
        if (rule.schema) check_edge(graph, e, rule, out);
    }

    if (strict) {
        // Rules exist only for types met on a live edge, so an undeclared type with no edges is
        // never reported.
        for (const ConnectionRule& rule : rules) {
            if (!rule.schema)
                out.push_back(UndefinedConnectionType{*rule.connection_type, rule.edges});
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Summary text

namespace {

// std::string orders by unsigned bytes, a prefix first.
template <class Map>
std::vector<typename Map::const_pointer> sorted_by_key(const Map& map) {
    // Holds pointers to the map's entries, so sorting moves no keys or values.
    std::vector<typename Map::const_pointer> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

void append_properties(std::string& text, const TypeNameMap& properties) {
    // A type with no recorded properties gets no "Properties:" line.
    if (properties.empty()) return;
    text += "    Properties:\n";
    for (const auto* entry : sorted_by_key(properties)) {
        text += "      - " + entry->first + ": " + entry->second + "\n";
    }
}

}  // namespace

std::string schema_summary_text(const DirGraph& graph) {
    std::string text = "Graph Schema:\n";
    for (const auto* entry : sorted_by_key(graph.node_type_infos())) {
        text += "  Node Type: " + entry->first + "\n";
        append_properties(text, entry->second);
        text += "\n";
    }
    for (const auto* entry : sorted_by_key(graph.connection_type_infos())) {
        const ConnectionTypeInfo& info = entry->second;
        text += "  Connection Type: " + entry->first + " (" + info.source_type + " -> " +
                info.target_type + ")\n";
        append_properties(text, info.property_types);
        text += "\n";
    }
    // This line appears only when neither node nor connection types were recorded; either kind
    // alone suppresses it.
    if (graph.node_type_infos().empty() && graph.connection_type_infos().empty()) {
        text += "  No schema metadata found.\n";
    }
    return text;
}

}  // namespace tw
