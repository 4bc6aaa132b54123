// What each named variable of a pattern stands for, and the reuses a
// pattern may not make. A node name written twice is one node (a cycle);
// any other name written twice, or written as two kinds, would let one
// position's binding silently replace the other's, so it is refused
// before anything runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/pattern/pattern.h"

namespace tw {

enum class VariableKind : uint8_t { Node, Relationship, VariableLength, Path };

struct VariableUse {
    std::string_view name;
    VariableKind kind;
};

// Appends the named variables of `pattern` in the order written; the names
// point into the pattern.
void add_pattern_variable_uses(const Pattern& pattern, std::vector<VariableUse>& uses);

// "node", "relationship", "variable-length relationship" or "path".
const char* variable_kind_noun(VariableKind kind) noexcept;

// "Variable `r` already names a relationship and cannot name a node".
std::string variable_kind_clash(std::string_view name, VariableKind bound, VariableKind used);

// "Variable `r` already names a relationship and cannot name another one".
std::string variable_named_twice(std::string_view name, VariableKind kind);

// The refusal of the first faulty reuse among `uses`, which together make
// one pattern: a name of two kinds, or a name other than a node's written
// twice. Nothing when every reuse is a node's.
std::optional<std::string> variable_reuse_fault(std::span<const VariableUse> uses);

// The same for the variables of `patterns`, which together make one pattern
// (a pattern text, the patterns of one EXISTS).
std::optional<std::string> pattern_reuse_fault(std::span<const Pattern> patterns);

}  // namespace tw
