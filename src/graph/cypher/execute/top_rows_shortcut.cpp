// MATCH (n:T) [WHERE ...] RETURN|WITH ... ORDER BY ... [SKIP] LIMIT: only the
// nodes that LIMIT keeps become rows. The sort keys are read straight from
// the node columns, one reusable row serves the WHERE, and the clauses from
// the projection on then run as usual over those few rows; they sort them again,
// which keeps the order, since the keys read the same before and after the
// projection. The shape is recognised exactly; anything else runs the
// general way.
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/node_field.h"
#include "graph/cypher/execute/row_lookups.h"
#include "graph/cypher/execute/row_order.h"
#include "graph/cypher/execute/shortcut_rules.h"
#include "graph/cypher/execute/single_node_scan.h"

namespace tw::cypher {
namespace {

// A sort key of one node: a field or property of it, or a constant.
struct NodeSortKey {
    std::optional<std::string> field;  // as written after the dot; title when empty
    bool reads_node = false;
    Value constant;
};

// What `expression` gives on a row that binds only `variable`; nullopt
// when that is not a plain read.
std::optional<NodeSortKey> plain_read(const Expression& expression, const std::string& variable) {
    if (const auto* access = expression.get_if<expr::PropertyAccess>()) {
        if (access->variable != variable) return NodeSortKey{};
        return NodeSortKey{access->property, true, Value()};
    }
    if (const auto* name = expression.get_if<expr::Variable>()) {
        if (name->name != variable) return NodeSortKey{};
        return NodeSortKey{std::nullopt, true, Value()};
    }
    if (const auto* literal = expression.get_if<expr::Literal>()) {
        return NodeSortKey{std::nullopt, false, literal->value};
    }
    return std::nullopt;
}

// The projected item a name reads after the projection: the last item of
// that column name.
const ProjectionItem* item_named(const std::vector<ProjectionItem>& projection,
                                 const std::string& name) {
    const ProjectionItem* found = nullptr;
    for (const ProjectionItem& item : projection) {
        if (column_name(item) == name) found = &item;
    }
    return found;
}

// The key an ORDER BY item reads after the projection, as a read of the
// node before it.
std::optional<NodeSortKey> key_before_projection(const Expression& expression,
                                                 const std::vector<ProjectionItem>& projection,
                                                 const std::string& variable) {
    std::string_view name;
    if (const auto* access = expression.get_if<expr::PropertyAccess>()) {
        name = access->variable;
    } else if (const auto* plain = expression.get_if<expr::Variable>()) {
        name = plain->name;
    } else {
        return plain_read(expression, variable);
    }
    // A column of the name comes first, and a property read of a value
    // gives the value; only the node passed on under its own name is still
    // the node.
    const ProjectionItem* item = item_named(projection, std::string(name));
    const auto* passed = item ? item->expression.get_if<expr::Variable>() : nullptr;
    if (item && !(passed && passed->name == name)) return plain_read(item->expression, variable);
    return plain_read(expression, variable);
}

struct Shape {
    const MatchClause* match;
    const NodePattern* node;
    const Predicate* where;
    const std::vector<ProjectionItem>* projection;
    const Clause* order_by;
    size_t rows_wanted;
    size_t clauses_replaced;  // MATCH and WHERE
};

std::optional<Shape> recognise(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                               size_t at, const ResultSet& /*rows*/) {
    if (at != 0 || clauses.size() < 4) return std::nullopt;
    const NodePattern* node = single_node_pattern(clauses[0]);
    if (!node) return std::nullopt;
    Shape shape{&clauses[0].as<MatchClause>(), node, nullptr, nullptr, nullptr, 0, 1};
    if (clauses[1].kind == ClauseKind::Where) {
        shape.where = &clauses[1].as<Predicate>();
        if (has_index_cut(*shape.where)) return std::nullopt;
        shape.clauses_replaced = 2;
    }
    const size_t projected = shape.clauses_replaced;
    if (projected + 2 >= clauses.size() || clauses[projected + 1].kind != ClauseKind::OrderBy) {
        return std::nullopt;
    }
    // RETURN, or WITH without a WHERE of its own: both project every row.
    const std::optional<Projection> projection = projection_of(clauses[projected]);
    if (!projection || projection->distinct || projection->where) return std::nullopt;
    shape.projection = &projection->items;
    shape.order_by = &clauses[projected + 1];
    for (const ProjectionItem& item : *shape.projection) {
        // Items that cannot fail: projecting fewer rows hides no error.
        if (!plain_read(item.expression, *node->variable)) return std::nullopt;
    }
    for (const OrderItem& item : shape.order_by->as<std::vector<OrderItem>>()) {
        if (!key_before_projection(item.expression, *shape.projection, *node->variable)) {
            return std::nullopt;
        }
    }
    const auto wanted = rows_wanted_after(executor, clauses, projected + 2);
    if (!wanted) return std::nullopt;
    shape.rows_wanted = *wanted;
    return shape;
}

// Reads one key of many nodes: the key's column (or the value all its nodes
// share) in every node table, resolved once up front.
class KeyReader {
  public:
    KeyReader(const DirGraph& graph, const NodeSortKey& key) : graph_(graph), key_(key) {
        if (!key.reads_node) return;
        const NodeFieldReader field(graph, key.field ? std::string_view(*key.field) : "title");
        columns_.resize(graph.node_table_count());
        constants_.resize(graph.node_table_count());
        for (uint32_t t = 0; t < graph.node_table_count(); ++t) {
            columns_[t] = field.column(t, constants_[t]);
        }
    }

    const Value& read(NodeIndex n) const {
        if (!key_.reads_node) return key_.constant;
        const uint32_t table = graph_.node_table_index(n);
        const Value* column = columns_[table];
        if (!column) return constants_[table];
        const Value& value = column[graph_.node_row(n)];
        return value.is_absent() ? kNull : value;
    }

  private:
    static inline const Value kNull;
    const DirGraph& graph_;
    const NodeSortKey& key_;
    std::vector<const Value*> columns_;
    std::vector<Value> constants_;  // what a table without a column reads as
};

// The plain number a key holds, when the key holds only Int64s, or only
// Float64s none of them NaN: then < on T orders them as compare_for_sort.
template <class T>
bool plain_number(const Value& value, T& out) {
    if constexpr (std::is_same_v<T, double>) {
        if (value.kind() != ValueKind::Float64 || std::isnan(value.as_float64())) return false;
        out = value.as_float64();
    } else {
        if (value.kind() != ValueKind::Int64) return false;
        out = value.as_int64();
    }
    return true;
}

// One key of plain numbers, read and ranked in one pass; nullopt as soon
// as a value is not of that kind.
template <class T>
std::optional<std::vector<uint32_t>> first_by_plain_key(std::span<const NodeIndex> nodes,
                                                        const KeyReader& reader, size_t wanted,
                                                        bool ascending) {
    struct Entry {
        T key;
        uint32_t position;
    };
    auto before = [ascending](const Entry& a, const Entry& b) {
        return ascending ? a.key < b.key : b.key < a.key;
    };
    FirstInOrder<Entry, decltype(before)> first(wanted, before);
    for (uint32_t position = 0; position < nodes.size(); ++position) {
        Entry entry{T{}, position};
        if (!plain_number(reader.read(nodes[position]), entry.key)) return std::nullopt;
        first.offer(entry);
    }
    std::vector<uint32_t> positions;
    for (const Entry& entry : std::move(first).take()) positions.push_back(entry.position);
    return positions;
}

std::vector<uint32_t> first_in_key_order(const DirGraph& graph, std::span<const NodeIndex> nodes,
                                         const std::vector<OrderItem>& items,
                                         const std::vector<NodeSortKey>& sort_keys, size_t wanted) {
    std::vector<KeyReader> readers;
    readers.reserve(sort_keys.size());
    for (const NodeSortKey& key : sort_keys) readers.emplace_back(graph, key);
    if (readers.size() == 1 && !nodes.empty()) {
        const ValueKind kind = readers[0].read(nodes[0]).kind();
        std::optional<std::vector<uint32_t>> plain;
        if (kind == ValueKind::Float64) {
            plain = first_by_plain_key<double>(nodes, readers[0], wanted, items[0].ascending);
        } else if (kind == ValueKind::Int64) {
            plain = first_by_plain_key<int64_t>(nodes, readers[0], wanted, items[0].ascending);
        }
        if (plain) return std::move(*plain);
    }
    std::vector<Value> keys;
    keys.reserve(nodes.size() * readers.size());
    for (NodeIndex n : nodes) {
        poll_cancellation();
        for (const KeyReader& reader : readers) keys.push_back(reader.read(n));
    }
    return first_in_order(nodes.size(), wanted, OrderByLess(items, keys));
}

// The rows that LIMIT keeps, in order, as MATCH and WHERE would have
// handed them on; stands for those two clauses.
size_t answer(const CypherExecutor& executor, const Shape& shape, ResultSet& rows) {
    const DirGraph& graph = executor.graph();
    const std::string& variable = *shape.node->variable;
    std::optional<std::vector<NodeIndex>> looked_up;
    if (shape.where) looked_up = where_lookup(executor, *shape.match, *shape.where, variable, {});
    ScannedNodes candidates(executor, *shape.node, looked_up ? &*looked_up : nullptr);
    if (shape.where) {
        ResultRow row;
        candidates.retain([&](NodeIndex n) {
            poll_cancellation();
            row.node_bindings.set(variable, n);
            return executor.evaluate_predicate(*shape.where, row);
        });
    }
    const std::span<const NodeIndex> nodes = candidates.nodes();
    const auto& items = shape.order_by->as<std::vector<OrderItem>>();
    std::vector<NodeSortKey> sort_keys;
    for (const OrderItem& item : items) {
        sort_keys.push_back(*key_before_projection(item.expression, *shape.projection, variable));
    }
    const std::vector<uint32_t> kept = first_in_key_order(
        graph, nodes, items, sort_keys, std::min(shape.rows_wanted, nodes.size()));
    rows = ResultSet{};
    rows.rows.reserve(kept.size());
    for (uint32_t position : kept) {
        rows.rows.emplace_back();
        rows.rows.back().node_bindings.set(variable, nodes[position]);
    }
    return shape.clauses_replaced;
}

}  // namespace

size_t run_top_rows(const CypherExecutor& executor, const std::vector<Clause>& clauses, size_t at,
                    ResultSet& rows) {
    return recognise_then_answer<recognise, answer>(executor, clauses, at, rows);
}

}  // namespace tw::cypher
