/*
 * A Predicate over one node variable is compiled into a tree of Node variants. Each leaf operand
 * is either a column pointer from NodeFieldReader::column or a constant. compile returns nullopt
 * as soon as any part fails, so the filter never covers only part of a predicate. run and
 * run_range walk the tree over either a list of table rows or a contiguous range. Each leaf writes
 * a 0 or 1 per row into the output. A Junction computes its right side into a temporary buffer and
 * combines it with the left, and a Negation flips the bits.
 */
#include "graph/cypher/execute/node_column_filter.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>

#include "datatypes/value_kinds.h"
#include "graph/cypher/execute/comparison.h"
#include "graph/cypher/execute/node_field.h"
#include "graph/query/filter_types.h"

namespace tw::cypher {
namespace {

// One side of a test: a column of the type's table read by row (an absent
// cell reads as Null), or one value for every row.
struct Operand {
    const Value* column = nullptr;
    Value constant;

    const Value& cell(uint32_t row) const noexcept {
        if (!column) return constant;
        const Value& value = column[row];
        // A function-local static is returned because the result is a reference and must outlive
        // the call.
        return value.is_absent() ? null_value() : value;
    }
    static const Value& null_value() noexcept {
        static const Value kNull;
        return kNull;
    }
};

Operand field_operand(const DirGraph& graph, uint32_t t, std::string_view key) {
    Operand out;
    // For the type field, and for a property the table has no column of, column returns nullptr
    // and fills `constant`, so cell gives that constant for every row.
    out.column = NodeFieldReader(graph, key).column(t, out.constant);
    return out;
}

// cypher_compare(cell, op, right) for Int64 cells, remembered by value:
// columns of small integers repeat few values many times.
class IntegerAnswers {
  public:
    IntegerAnswers(ComparisonOperator op, Value right) : op_(op), right_(std::move(right)) {}

    bool operator()(const Value& cell) {
        // Cells of other kinds are compared directly and never cached.
        if (cell.kind() != ValueKind::Int64) return cypher_compare(cell, op_, right_);
        const int64_t key = cell.as_int64();
        // This is a direct-mapped cache: each key has one slot, and a colliding key overwrites it.
        // Example: 5 and 1029 share slot 5, so alternating them recomputes every time. A negative
        // key is cast to unsigned first, so -1 lands in slot 1023.
        Slot& slot = slots_[static_cast<uint64_t>(key) % kSlots];
        if (!slot.filled || slot.key != key) {
            // `filled` is needed because an empty slot's key of 0 would otherwise match a cell
            // holding 0.
            slot = {key, cypher_compare(cell, op_, right_), true};
        }
        return slot.answer;
    }

  private:
    static constexpr size_t kSlots = 1024;
    struct Slot {
        int64_t key = 0;
        bool answer = false;
        bool filled = false;
    };
    ComparisonOperator op_;
    Value right_;
    Slot slots_[kSlots];
};

struct Compare {
    Operand left;
    ComparisonOperator op;
    Operand right;
    // For `n.prop <op> value`: the answers by cell value, kept over every
    // run of the filter.
    std::unique_ptr<IntegerAnswers> answers;
    // The run's compiled patterns, for =~.
    RegexCache* regexes = nullptr;
};

struct NullTest {
    Operand operand;
    bool negated;
};

// IN over fixed items. The members are the query chain's In condition, the
// same set the row by row IN asks, so both answer as comparing item by item
// would. Integer cells are screened first by the range of the integer items
// and a bit per item: most cells of an id column fall outside a short list
// and need no lookup. The screen decides only when no item of another kind
// (a Float64 3.0 equals 3) could equal an integer.
struct InList {
    Operand operand;
    // This is a placeholder until set_items replaces it.
    FilterCondition members = FilterCondition::is_null();
    bool screen_decides = true;
    int64_t lowest = INT64_MAX;
    int64_t highest = INT64_MIN;
    // 1024 words of 64 bits give the 2^16 bits that bit_of indexes.
    std::vector<uint64_t> integer_bits = std::vector<uint64_t>(kBitWords, 0);
    static constexpr size_t kBitWords = 1024;  // 2^16 bits
    static size_t bit_of(int64_t number) noexcept {
        // The top 16 bits of the 64-bit product select one of the 2^16 bits.
        return static_cast<size_t>((static_cast<uint64_t>(number) * 0x9E3779B97F4A7C15ull) >> 48);
    }

    void set_items(std::vector<Value> items) {
        for (const Value& item : items) {
            // Strings leave the screen deciding, because no string equals an integer. Any other
            // non-integer kind turns it off.
            if (is_integer_kind(item.kind())) {
                const int64_t number = integer_of(item);
                lowest = std::min(lowest, number);
                highest = std::max(highest, number);
                // Different items may share a bit, so a set bit only means the cell may be a
                // member.
                integer_bits[bit_of(number) / 64] |= uint64_t(1) << (bit_of(number) % 64);
            } else if (item.kind() != ValueKind::String) {
                screen_decides = false;
            }
        }
        members = FilterCondition::in(std::move(items));
    }

    bool contains(const Value& cell) const {
        // The screen can only reject a cell. Example: items 3 and 7 give the range 3..7, so a cell
        // of 10 fails the range check, while a cell of 5 fails unless its bit collides with that
        // of 3 or 7. A cell that passes still goes to members.matches.
        if (screen_decides && is_integer_kind(cell.kind())) {
            const int64_t number = integer_of(cell);
            const size_t bit = bit_of(number);
            if (number < lowest || number > highest ||
                !(integer_bits[bit / 64] >> (bit % 64) & 1)) {
                return false;
            }
        }
        return members.matches(cell);
    }
};

struct Junction {
    std::unique_ptr<NodeColumnFilter::Node> left;
    std::unique_ptr<NodeColumnFilter::Node> right;
    bool is_and;
};

struct Negation {
    std::unique_ptr<NodeColumnFilter::Node> operand;
};

}  // namespace

struct NodeColumnFilter::Node {
    // The variant is defined here, so the header needs only a declaration of Node.
    std::variant<Compare, NullTest, InList, Junction, Negation> test;
};

namespace {

using FilterNode = NodeColumnFilter::Node;

class Compiler {
  public:
    Compiler(std::string_view variable, const DirGraph& graph, uint32_t table,
             const TextMap<Value>& params, RegexCache& regexes)
        : variable_(variable), graph_(graph), table_(table), params_(params), regexes_(&regexes) {}

    std::unique_ptr<FilterNode> predicate(const Predicate& p) {
        if (const auto* n = p.get_if<pred::Comparison>()) {
            const bool regex = n->op == ComparisonOperator::RegexMatch;
            // If either side reads another variable or is anything but a field, literal or
            // parameter, the whole predicate stays row by row.
            auto left = operand(n->left);
            auto right = operand(n->right);
            if (!left || !right) return nullptr;
            Compare compare{std::move(*left), n->op, std::move(*right), nullptr, regexes_};
            // A pattern never matches a number, so remembering integer
            // answers would save nothing.
            if (!regex && compare.left.column && !compare.right.column) {
                compare.answers = std::make_unique<IntegerAnswers>(n->op, compare.right.constant);
            }
            return make(std::move(compare));
        }
        if (const auto* n = p.get_if<pred::And>()) return junction(*n->left, *n->right, true);
        if (const auto* n = p.get_if<pred::Or>()) return junction(*n->left, *n->right, false);
        if (const auto* n = p.get_if<pred::Not>()) {
            auto inner = predicate(*n->operand);
            if (!inner) return nullptr;
            return make(Negation{std::move(inner)});
        }
        if (const auto* n = p.get_if<pred::IsNull>()) return null_test(n->operand, false);
        if (const auto* n = p.get_if<pred::IsNotNull>()) return null_test(n->operand, true);
        if (const auto* n = p.get_if<pred::In>()) {
            auto tested = operand(n->expr);
            if (!tested) return nullptr;
            std::vector<Value> items;
            items.reserve(n->list.size());
            for (const Expression& item : n->list) {
                auto value = operand(item);
                // Every list item must be a constant. An item that reads a column refuses the
                // whole IN.
                if (!value || value->column) return nullptr;
                items.push_back(std::move(value->constant));
            }
            InList in;
            in.operand = std::move(*tested);
            in.set_items(std::move(items));
            return make(std::move(in));
        }
        return nullptr;
    }

  private:
    template <class T>
    static std::unique_ptr<FilterNode> make(T test) {
        return std::make_unique<FilterNode>(FilterNode{std::move(test)});
    }

    std::unique_ptr<FilterNode> junction(const Predicate& left, const Predicate& right,
                                         bool is_and) {
        // If either side fails, the junction fails; no partial filter is built.
        auto l = predicate(left);
        if (!l) return nullptr;
        auto r = predicate(right);
        if (!r) return nullptr;
        return make(Junction{std::move(l), std::move(r), is_and});
    }

    std::unique_ptr<FilterNode> null_test(const Expression& e, bool negated) {
        auto tested = operand(e);
        if (!tested) return nullptr;
        return make(NullTest{std::move(*tested), negated});
    }

    std::optional<Operand> operand(const Expression& e) const {
        if (const auto* n = e.get_if<expr::PropertyAccess>()) {
            // A field of another variable is refused.
            if (n->variable != variable_) return std::nullopt;
            return field_operand(graph_, table_, n->property);
        }
        if (const auto* n = e.get_if<expr::Literal>()) return Operand{nullptr, n->value};
        if (const auto* n = e.get_if<expr::Parameter>()) {
            auto found = params_.find(n->name);
            // A missing parameter is the row by row path's error to raise.
            if (found == params_.end()) return std::nullopt;
            return Operand{nullptr, found->second};
        }
        return std::nullopt;
    }

    std::string_view variable_;
    const DirGraph& graph_;
    uint32_t table_;
    const TextMap<Value>& params_;
    RegexCache* regexes_;
};

// The table rows a run reads: a list of them, or all rows in order.
struct ListedRows {
    std::span<const uint32_t> rows;
    size_t size() const noexcept { return rows.size(); }
    uint32_t operator[](size_t i) const noexcept { return rows[i]; }
};
struct RowRange {
    size_t begin;
    size_t end;
    size_t size() const noexcept { return end - begin; }
    uint32_t operator[](size_t i) const noexcept { return static_cast<uint32_t>(begin + i); }
};

template <class Rows>
void run_node(const FilterNode& node, const Rows& rows, uint8_t* out) {
    const size_t n = rows.size();
    if (const auto* t = std::get_if<Compare>(&node.test)) {
        if (t->answers) {
            IntegerAnswers& answer = *t->answers;
            for (size_t i = 0; i < n; ++i) out[i] = answer(t->left.cell(rows[i]));
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            out[i] =
                cypher_compare(t->left.cell(rows[i]), t->op, t->right.cell(rows[i]), t->regexes);
        }
    } else if (const auto* t = std::get_if<NullTest>(&node.test)) {
        for (size_t i = 0; i < n; ++i) out[i] = t->operand.cell(rows[i]).is_null() == !t->negated;
    } else if (const auto* t = std::get_if<InList>(&node.test)) {
        for (size_t i = 0; i < n; ++i) out[i] = t->contains(t->operand.cell(rows[i]));
    } else if (const auto* t = std::get_if<Junction>(&node.test)) {
        run_node(*t->left, rows, out);
        // Both sides are always evaluated in full. Because the bytes are 0 or 1, &= and |= give
        // AND and OR, and ^= 1 below gives NOT.
        std::vector<uint8_t> right(n);
        run_node(*t->right, rows, right.data());
        if (t->is_and) {
            for (size_t i = 0; i < n; ++i) out[i] &= right[i];
        } else {
            for (size_t i = 0; i < n; ++i) out[i] |= right[i];
        }
    } else if (const auto* t = std::get_if<Negation>(&node.test)) {
        run_node(*t->operand, rows, out);
        for (size_t i = 0; i < n; ++i) out[i] ^= 1;
    }
}

}  // namespace

NodeColumnFilter::NodeColumnFilter(std::unique_ptr<Node> root) : root_(std::move(root)) {}
NodeColumnFilter::NodeColumnFilter(NodeColumnFilter&&) noexcept = default;
NodeColumnFilter& NodeColumnFilter::operator=(NodeColumnFilter&&) noexcept = default;
NodeColumnFilter::~NodeColumnFilter() = default;

std::optional<NodeColumnFilter> NodeColumnFilter::compile(const Predicate& predicate,
                                                          std::string_view variable,
                                                          const DirGraph& graph, uint32_t table,
                                                          const TextMap<Value>& params,
                                                          RegexCache& regexes) {
    auto root = Compiler(variable, graph, table, params, regexes).predicate(predicate);
    if (!root) return std::nullopt;
    return NodeColumnFilter(std::move(root));
}

void NodeColumnFilter::run(std::span<const uint32_t> rows, std::vector<uint8_t>& pass) const {
    // run sizes `pass` itself, while run_range writes end - begin bytes into a buffer the caller
    // provides.
    pass.resize(rows.size());
    run_node(*root_, ListedRows{rows}, pass.data());
}

void NodeColumnFilter::run_range(size_t begin, size_t end, uint8_t* pass) const {
    // Row numbers are begin + i, narrowed to uint32_t.
    run_node(*root_, RowRange{begin, end}, pass);
}

}  // namespace tw::cypher
