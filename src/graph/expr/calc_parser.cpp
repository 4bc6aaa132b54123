/*
 * Turns calculation text into a CalcProgram. Tokens from tokenize_calc_expression feed a
 * recursive-descent parser in which parse_expression, parse_term and parse_factor give + and -
 * lower precedence than * and /, and an aggregate call is accepted only as the wrapper of the
 * whole text. Every failure throws value_error through fail(), and depth checks keep the recursion
 * within kMaxCalcDepth. The variable names of the finished tree are sorted and deduplicated, and
 * each Variable node gets its name's index in that list as its slot.
 */
#include "graph/expr/calc_parser.h"

#include <algorithm>
#include <utility>

#include "datatypes/errors.h"
#include "graph/expr/calc_tokens.h"

namespace tw {
namespace {

using Kind = CalcToken::Kind;
using ExprPtr = std::unique_ptr<CalcExpr>;

class CalcParser {
  public:
    explicit CalcParser(std::vector<CalcToken> tokens) : tokens_(std::move(tokens)) {}

    // An Aggregate token is looked for only at position zero, so "sum(x) + 1" fails on the
    // leftover "+", and "2 * sum(x)" fails in parse_factor with "Unexpected token in factor".
    ExprPtr parse() {
        ExprPtr root;
        if (at(Kind::Aggregate)) {
            const AggregateFunction* function = tokens_[pos_++].aggregate;
            if (!at(Kind::LParen)) fail("Expected opening parenthesis after aggregate function");
            ++pos_;
            ExprPtr operand = parse_expression();
            if (!at(Kind::RParen)) fail("Expected closing parenthesis after aggregate expression");
            ++pos_;
            root = std::make_unique<CalcExpr>();
            root->kind = CalcExpr::Kind::Aggregate;
            root->aggregate = function;
            // The aggregate adds one level above its operand, so sum(a * b) has depth 3.
            root->depth = operand->depth + 1;
            check_depth(root->depth);
            root->left = std::move(operand);
        } else {
            root = parse_expression();
        }
        // Leftovers mean the text is not one expression; reading only its
        // first part would compute something the user did not write.
        if (pos_ < tokens_.size()) fail("Unexpected token after the end of the expression");
        return root;
    }

  private:
    ExprPtr parse_expression() {
        ExprPtr tree = parse_term();
        // Each new term is joined onto the tree built so far, which makes the operators
        // left-associative: "a - b - c" becomes (a - b) - c.
        while (at(Kind::Plus) || at(Kind::Minus)) {
            const auto op =
                tokens_[pos_++].kind == Kind::Plus ? CalcExpr::Kind::Add : CalcExpr::Kind::Subtract;
            tree = binary(op, std::move(tree), parse_term());
        }
        return tree;
    }

    ExprPtr parse_term() {
        ExprPtr tree = parse_factor();
        while (at(Kind::Multiply) || at(Kind::Divide)) {
            const auto op = tokens_[pos_++].kind == Kind::Multiply ? CalcExpr::Kind::Multiply
                                                                   : CalcExpr::Kind::Divide;
            tree = binary(op, std::move(tree), parse_factor());
        }
        return tree;
    }

    ExprPtr parse_factor() {
        if (pos_ >= tokens_.size()) fail("Unexpected end of expression");
        CalcToken& token = tokens_[pos_];
        auto leaf = std::make_unique<CalcExpr>();
        switch (token.kind) {
            case Kind::Number:
                ++pos_;
                leaf->kind = CalcExpr::Kind::Number;
                leaf->number = token.number;
                return leaf;
            case Kind::Identifier:
                ++pos_;
                leaf->kind = CalcExpr::Kind::Variable;
                leaf->name = std::move(token.text);
                return leaf;
            case Kind::LParen: {
                ++pos_;
                // Each parenthesis costs parser stack even when it adds no
                // tree level.
                check_depth(++open_parens_);
                ExprPtr inner = parse_expression();
                // The counter falls back after each group, so it measures nesting and not the
                // number of pairs: "(a) + (b)" never passes 1.
                --open_parens_;
                if (!at(Kind::RParen)) fail("Expected closing parenthesis");
                ++pos_;
                // Parentheses make no node of their own, so "(a)" and "a" give the same tree.
                return inner;
            }
            // There is no unary minus: in "-3" the Minus token reaches this case.
            default:
                fail("Unexpected token in factor");
        }
    }

    static ExprPtr binary(CalcExpr::Kind kind, ExprPtr left, ExprPtr right) {
        auto node = std::make_unique<CalcExpr>();
        node->kind = kind;
        // A node is one level above its deeper child, so a * (b + c) gives max(1, 2) + 1 = 3.
        node->depth = std::max(left->depth, right->depth) + 1;
        check_depth(node->depth);
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    static void check_depth(uint32_t depth) {
        if (depth > kMaxCalcDepth) {
            fail("Expression nested too deeply (more than " + std::to_string(kMaxCalcDepth) +
                 " levels)");
        }
    }

    [[noreturn]] static void fail(const std::string& message) { throw value_error(message); }

    bool at(Kind kind) const noexcept {
        return pos_ < tokens_.size() && tokens_[pos_].kind == kind;
    }

    std::vector<CalcToken> tokens_;
    size_t pos_ = 0;
    uint32_t open_parens_ = 0;
};

// Needs `variables` sorted and holding every name in the tree, as parse_calc_expression arranges,
// so that lower_bound lands on the name itself: with {"price", "quantity"}, a quantity leaf gets
// slot 1.
void assign_slots(CalcExpr& tree, const std::vector<std::string>& variables) {
    if (tree.kind == CalcExpr::Kind::Variable) {
        const auto at = std::lower_bound(variables.begin(), variables.end(), tree.name);
        tree.slot = static_cast<uint32_t>(at - variables.begin());
    }
    if (tree.left) assign_slots(*tree.left, variables);
    if (tree.right) assign_slots(*tree.right, variables);
}

}  // namespace

CalcProgram parse_calc_expression(std::string_view text) {
    CalcProgram program;
    program.root = CalcParser(tokenize_calc_expression(text)).parse();
    program.root->collect_variables(program.variables);
    // Sorting puts repeats next to each other for unique, and it uses the same bytewise string
    // order that lower_bound relies on in assign_slots.
    std::sort(program.variables.begin(), program.variables.end());
    program.variables.erase(std::unique(program.variables.begin(), program.variables.end()),
                            program.variables.end());
    assign_slots(*program.root, program.variables);
    return program;
}

}  // namespace tw
