/*
 * Collects the named variables of patterns as name-and-kind pairs and refuses the reuses one
 * pattern may not make, building the refusal messages. pattern_reuse_fault gathers the uses of all
 * given patterns into one list in written order and hands it to variable_reuse_fault. That check
 * remembers the first kind seen for each name and returns the message for the first later use that
 * breaks the rule. The names in each VariableUse view strings inside the patterns, so the patterns
 * must outlive the list.
 */
#include "graph/pattern/pattern_variables.h"

#include "datatypes/hash_map.h"

namespace tw {
namespace {

std::string kind_text(VariableKind kind) {
    return std::string("a ") + variable_kind_noun(kind);
}

}  // namespace

const char* variable_kind_noun(VariableKind kind) noexcept {
    switch (kind) {
        case VariableKind::Node:
            return "node";
        case VariableKind::Relationship:
            return "relationship";
        case VariableKind::VariableLength:
            return "variable-length relationship";
        case VariableKind::Path:
            // Path has no return of its own: it falls out of the switch to the final return, as
            // would any value outside the four kinds.
            break;
    }
    return "path";
}

void add_pattern_variable_uses(const Pattern& pattern, std::vector<VariableUse>& uses) {
    for (const PatternElement& element : pattern.elements) {
        if (const auto* node = std::get_if<NodePattern>(&element)) {
            if (node->variable) uses.push_back({*node->variable, VariableKind::Node});
        } else if (const auto& edge = std::get<EdgePattern>(element); edge.variable) {
            uses.push_back({*edge.variable, edge.var_length ? VariableKind::VariableLength
                                                            : VariableKind::Relationship});
        }
    }
}

std::string variable_kind_clash(std::string_view name, VariableKind bound, VariableKind used) {
    return "Variable `" + std::string(name) + "` already names " + kind_text(bound) +
           " and cannot name " + kind_text(used);
}

std::string variable_named_twice(std::string_view name, VariableKind kind) {
    return "Variable `" + std::string(name) + "` already names " + kind_text(kind) +
           " and cannot name another one";
}

std::optional<std::string> variable_reuse_fault(std::span<const VariableUse> uses) {
    // Keys are views into the uses' names; emplace keeps the first kind stored for a name and
    // never overwrites it.
    HashMap<std::string_view, VariableKind> first_kind;
    for (const VariableUse& use : uses) {
        const auto [it, added] = first_kind.emplace(use.name, use.kind);
        if (added) continue;
        // Example: `(a)-[a]->(b)` gives a:Node, a:Relationship, b:Node; the second `a` returns
        // "Variable `a` already names a node and cannot name a relationship".
        if (it->second != use.kind) return variable_kind_clash(use.name, it->second, use.kind);
        // A repeated node name of the same kind passes, since it names one node; every other
        // same-kind repeat is refused at once.
        if (use.kind != VariableKind::Node) {
            return variable_named_twice(use.name, use.kind) + " in the same pattern";
        }
    }
    return std::nullopt;
}

std::optional<std::string> pattern_reuse_fault(std::span<const Pattern> patterns) {
    std::vector<VariableUse> uses;
    for (const Pattern& pattern : patterns) add_pattern_variable_uses(pattern, uses);
    return variable_reuse_fault(uses);
}

}  // namespace tw
