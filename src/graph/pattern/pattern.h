// The parsed form of a path pattern such as
// "(p:Person {name: 'Alice'})-[:KNOWS*1..3]->(f)", shared by match_pattern
// and the Cypher MATCH, OPTIONAL MATCH and EXISTS clauses.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.h"

namespace tw {

// The required value of one property: a literal, or a parameter looked up
// when the pattern runs.
struct PropertyMatcher {
    enum class Kind : uint8_t { Equals, EqualsParam };
    Kind kind = Kind::Equals;
    Value value;        // Equals
    std::string param;  // EqualsParam: the name without the '$'

    static PropertyMatcher equals(Value v) { return {Kind::Equals, std::move(v), {}}; }
    static PropertyMatcher equals_param(std::string name) {
        return {Kind::EqualsParam, Value::null(), std::move(name)};
    }
};

// Property tests in the order first written; a key written twice keeps its
// place and its last value.
using PropertyMatchers = std::vector<std::pair<std::string, PropertyMatcher>>;

struct NodePattern {
    std::optional<std::string> variable;
    std::optional<std::string> node_type;
    std::optional<PropertyMatchers> properties;  // present for "{...}", even "{}"
};

enum class EdgeDirection : uint8_t { Outgoing, Incoming, Both };

// The direction in which the same edges lead back.
inline EdgeDirection reversed(EdgeDirection direction) {
    switch (direction) {
        case EdgeDirection::Outgoing:
            return EdgeDirection::Incoming;
        case EdgeDirection::Incoming:
            return EdgeDirection::Outgoing;
        case EdgeDirection::Both:
            break;
    }
    return EdgeDirection::Both;
}

struct HopRange {
    size_t min = 1;
    size_t max = 10;
    // Whether the text wrote the upper bound (`*..5`, `*3`): a shortest
    // path search, which stops at the first hop count that reaches its
    // end, needs no default bound and takes none when none was written.
    bool max_written = false;
};

struct EdgePattern {
    std::optional<std::string> variable;
    std::optional<std::string> connection_type;
    EdgeDirection direction = EdgeDirection::Both;
    std::optional<PropertyMatchers> properties;
    std::optional<HopRange> var_length;  // present when the edge text holds '*'
};

using PatternElement = std::variant<NodePattern, EdgePattern>;

// Node, Edge, Node, ..., Node when it comes from parse_pattern.
struct Pattern {
    std::vector<PatternElement> elements;
};

// A pattern text that does not parse; the message is the parser's own, which
// each caller wraps in its own context.
class PatternSyntaxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A pattern whose elements do not alternate node and edge (only possible for
// patterns built in code).
class PatternShapeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tw
