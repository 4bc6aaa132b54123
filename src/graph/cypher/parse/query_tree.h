// A parsed Cypher query: its clauses in the order written. The planner
// rewrites the list, EXPLAIN describes it, and the executor runs it clause
// by clause.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "graph/cypher/parse/box.h"
#include "graph/cypher/parse/expression.h"
#include "graph/pattern/pattern.h"

namespace tw::cypher {

// p = (...) or p = shortestPath((...)); it always names the first path.
struct PathAssignment {
    std::string variable;
    size_t pattern_index = 0;
    bool is_shortest_path = false;
};

// The most comma-separated patterns one MATCH may join. The join goes one
// level deeper per pattern, each level holding a row of the bindings before
// it, so the parser refuses more before the stack or the memory runs out.
inline constexpr size_t kMaxMatchPatterns = 500;

struct MatchClause {
    std::vector<Pattern> patterns;                 // at least one, at most kMaxMatchPatterns
    std::vector<PathAssignment> path_assignments;  // empty or one
};

struct ProjectionItem {
    Expression expression;
    std::optional<std::string> alias;
};

struct ReturnClause {
    std::vector<ProjectionItem> items;  // at least one
    bool distinct = false;
};

struct WithClause {
    std::vector<ProjectionItem> items;  // at least one
    bool distinct = false;
    std::optional<Predicate> where_clause;  // the WHERE written right after the items
};

struct OrderItem {
    Expression expression;
    bool ascending = true;
};

struct UnwindClause {
    Expression expression;
    std::string alias;
};

struct CypherQuery;

// Everything written after UNION [ALL], so a UNION is always the last
// clause of its list.
struct UnionClause {
    bool all = false;
    Box<CypherQuery> query;
};

// var.prop = expression
struct SetProperty {
    std::string variable;
    std::string property;
    Expression expression;
};
// var:Label
struct SetLabel {
    std::string variable;
    std::string label;
};
using SetItem = std::variant<SetProperty, SetLabel>;

struct RemoveProperty {
    std::string variable;
    std::string property;
};
struct RemoveLabel {
    std::string variable;
    std::string label;
};
using RemoveItem = std::variant<RemoveProperty, RemoveLabel>;

// key: expression pairs in the order written; a repeated key stays twice.
using PropertyExpressions = std::vector<std::pair<std::string, Expression>>;

struct CreateNodePattern {
    std::optional<std::string> variable;
    std::optional<std::string> label;
    PropertyExpressions properties;
};

struct CreateEdgePattern {
    std::optional<std::string> variable;
    std::string connection_type;
    EdgeDirection direction = EdgeDirection::Outgoing;  // Outgoing or Incoming, never Both
    PropertyExpressions properties;
};

using CreateElement = std::variant<CreateNodePattern, CreateEdgePattern>;

// Node, then edge and node pairs: always an odd number of elements.
struct CreatePattern {
    std::vector<CreateElement> elements;
};

struct DeleteClause {
    bool detach = false;
    std::vector<Expression> expressions;  // Variable expressions, at least one
};

struct MergeClause {
    CreatePattern pattern;
    std::optional<std::vector<SetItem>> on_create;
    std::optional<std::vector<SetItem>> on_match;
};

// An OPTIONAL MATCH and the counting WITH after it, made one by the planner
// so the executor can count matches without building every row.
struct FusedOptionalMatchAggregate {
    MatchClause match_clause;
    WithClause with_clause;
};

enum class ClauseKind : uint8_t {
    Match,
    OptionalMatch,
    Where,
    Return,
    With,
    OrderBy,
    Skip,
    Limit,
    Unwind,
    Union,
    Create,
    Set,
    Delete,
    Remove,
    Merge,
    FusedOptionalMatchAggregate,
};

// One clause: its kind and the payload that kind carries.
//   Match, OptionalMatch          MatchClause
//   Where                         Predicate
//   Return                        ReturnClause
//   With                          WithClause
//   OrderBy                       std::vector<OrderItem>, at least one
//   Skip, Limit                   Expression
//   Unwind                        UnwindClause
//   Union                         UnionClause
//   Create                        std::vector<CreatePattern>, at least one
//   Set                           std::vector<SetItem>, at least one
//   Delete                        DeleteClause
//   Remove                        std::vector<RemoveItem>, at least one
//   Merge                         MergeClause
//   FusedOptionalMatchAggregate   FusedOptionalMatchAggregate
struct Clause {
    using Payload = std::variant<MatchClause, Predicate, ReturnClause, WithClause,
                                 std::vector<OrderItem>, Expression, UnwindClause, UnionClause,
                                 std::vector<CreatePattern>, std::vector<SetItem>, DeleteClause,
                                 std::vector<RemoveItem>, MergeClause, FusedOptionalMatchAggregate>;

    Clause(ClauseKind k, Payload p) : kind(k), payload(std::move(p)) {}

    template <class T>
    const T& as() const {
        return std::get<T>(payload);
    }
    template <class T>
    T& as() {
        return std::get<T>(payload);
    }

    ClauseKind kind;
    Payload payload;
};

// The clauses of Create, Set, Delete, Remove and Merge change the graph.
inline bool is_mutating(ClauseKind kind) noexcept {
    return kind >= ClauseKind::Create && kind <= ClauseKind::Merge;
}

struct CypherQuery {
    std::vector<Clause> clauses;  // never empty once parsed
    bool explain = false;         // the text began with EXPLAIN
    // Every $name the whole text holds, each once, in the order first
    // written; set on the outermost query only (the branches after a UNION
    // leave it empty), so a run can refuse a missing one before anything
    // runs.
    std::vector<std::string> parameters;
};

}  // namespace tw::cypher
