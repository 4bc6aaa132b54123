// The trees of Cypher expressions (values computed per row) and predicates
// (conditions decided per row). The executor evaluates them; the parser,
// the planner and EXPLAIN build, rewrite and print them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "datatypes/value.h"
#include "graph/cypher/parse/box.h"
#include "graph/pattern/pattern.h"

namespace tw::cypher {

// The most levels a tree may have. The parser refuses deeper input, so
// every recursive walk of a parsed tree (evaluation, copying, printing,
// destruction) stays far from the end of the stack.
inline constexpr uint32_t kMaxTreeDepth = 500;

struct Expression;
struct Predicate;

enum class ComparisonOperator : uint8_t {
    Equals,
    NotEquals,
    LessThan,
    LessThanEq,
    GreaterThan,
    GreaterThanEq,
    RegexMatch,
};

// The condition of one WHEN branch: a predicate in a CASE without operand,
// the value compared with the operand in a CASE with one.
using CaseCondition = std::variant<Box<Predicate>, Box<Expression>>;

namespace expr {

struct PropertyAccess {
    std::string variable;
    std::string property;
};
struct Variable {
    std::string name;
};
struct Literal {
    Value value;  // Null, Boolean, String, Int64 or Float64
};
struct FunctionCall {
    std::string name;  // as written
    std::vector<Expression> args;
    bool distinct = false;
};
// The four arithmetic operators differ only in their kind.
template <int Operator>
struct Arithmetic {
    Box<Expression> left;
    Box<Expression> right;
};
using Add = Arithmetic<0>;
using Subtract = Arithmetic<1>;
using Multiply = Arithmetic<2>;
using Divide = Arithmetic<3>;
struct Negate {
    Box<Expression> operand;
};
struct Star {};
struct ListLiteral {
    std::vector<Expression> items;
};
struct CaseBranch {
    CaseCondition condition;
    Box<Expression> result;
};
struct Case {
    std::optional<Box<Expression>> operand;
    std::vector<CaseBranch> when_clauses;
    std::optional<Box<Expression>> else_expr;
};
struct Parameter {
    std::string name;  // without the '$'
};
struct ListComprehension {
    std::string variable;
    Box<Expression> list_expr;
    std::optional<Box<Predicate>> filter;
    std::optional<Box<Expression>> map_expr;
};
struct IndexAccess {
    Box<Expression> expr;
    Box<Expression> index;
};

}  // namespace expr

// Parallel to the alternatives of Expression::Node.
enum class ExpressionKind : uint8_t {
    PropertyAccess,
    Variable,
    Literal,
    FunctionCall,
    Add,
    Subtract,
    Multiply,
    Divide,
    Negate,
    Star,
    ListLiteral,
    Case,
    Parameter,
    ListComprehension,
    IndexAccess,
};

// A node of an expression or predicate tree: one of the alternatives of
// `Variant`, whose index is its `Kind`.
template <class Variant, class Kind>
struct TreeNode {
    using Node = Variant;

    Kind kind() const noexcept { return static_cast<Kind>(node.index()); }
    template <class T>
    const T* get_if() const noexcept {
        return std::get_if<T>(&node);
    }

    Node node;
    // Levels of the tree rooted here (1 for a leaf), taken from the
    // children when the node is made; trees are built bottom-up.
    uint32_t depth;
};

struct Expression
    : TreeNode<std::variant<expr::PropertyAccess, expr::Variable, expr::Literal, expr::FunctionCall,
                            expr::Add, expr::Subtract, expr::Multiply, expr::Divide, expr::Negate,
                            expr::Star, expr::ListLiteral, expr::Case, expr::Parameter,
                            expr::ListComprehension, expr::IndexAccess>,
               ExpressionKind> {
    explicit Expression(Node n);
};

namespace pred {

struct Comparison {
    Expression left;
    ComparisonOperator op;
    Expression right;
};
template <int Connective>
struct Junction {
    Box<Predicate> left;
    Box<Predicate> right;
};
using And = Junction<0>;
using Or = Junction<1>;
struct Not {
    Box<Predicate> operand;
};
template <int Negated>
struct NullTest {
    Expression operand;
};
using IsNull = NullTest<0>;
using IsNotNull = NullTest<1>;
struct In {
    Expression expr;
    std::vector<Expression> list;
};
template <int Test>
struct TextTest {
    Expression expr;
    Expression pattern;
};
using StartsWith = TextTest<0>;
using EndsWith = TextTest<1>;
using Contains = TextTest<2>;
struct Exists {
    std::vector<Pattern> patterns;
};

}  // namespace pred

// Parallel to the alternatives of Predicate::Node.
enum class PredicateKind : uint8_t {
    Comparison,
    And,
    Or,
    Not,
    IsNull,
    IsNotNull,
    In,
    StartsWith,
    EndsWith,
    Contains,
    Exists,
};

struct Predicate : TreeNode<std::variant<pred::Comparison, pred::And, pred::Or, pred::Not,
                                         pred::IsNull, pred::IsNotNull, pred::In, pred::StartsWith,
                                         pred::EndsWith, pred::Contains, pred::Exists>,
                            PredicateKind> {
    explicit Predicate(Node n);
};

}  // namespace tw::cypher
