// MATCH of one node pattern followed by a RETURN or WITH that aggregates, at
// the start of a query: the matched nodes go to the grouped projection one at
// a time through one reused row, so no row is built per node. The nodes and
// their order are the matcher's own; any other shape runs clause by clause.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/cancellation.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/grouped_projection.h"
#include "graph/cypher/execute/shortcut_rules.h"
#include "graph/cypher/execute/single_node_scan.h"
#include "graph/cypher/execute/value_reader.h"

namespace tw::cypher {
namespace {

// Reads every value a projection needs straight from the nodes' columns,
// when each item is a stored field of the scanned variable (n.prop, n.id,
// n.name) or an aggregate call of one, or count(*).
class ColumnFeed {
  public:
    ColumnFeed(const DirGraph& graph, const std::string& variable,
               const std::vector<ProjectionItem>& items, const std::vector<bool>& aggregated,
               const GroupedProjection& grouped) {
        std::vector<std::string_view> names;
        for (size_t i = 0; i < items.size(); ++i) {
            const Expression& read =
                aggregated[i] ? grouped.aggregate(i).argument() : items[i].expression;
            if (read.get_if<expr::Star>()) {
                slots_.push_back({aggregated[i], kStar});
                continue;
            }
            const auto* access = read.get_if<expr::PropertyAccess>();
            if (!access || access->variable != variable) return;
            // Each field is read once per node, however many items use it.
            size_t field = 0;
            while (field < names.size() && names[field] != access->property) ++field;
            if (field == names.size()) {
                fields_.emplace_back(graph, access->property);
                if (!fields_.back().reads_in_place()) return;
                names.push_back(access->property);
            }
            slots_.push_back({aggregated[i], field});
        }
        usable_ = true;
        read_.resize(fields_.size());
        keys_.reserve(items.size());
        arguments_.resize(items.size());
    }

    bool usable() const noexcept { return usable_; }

    void add(GroupedProjection& grouped, NodeIndex node) {
        for (size_t f = 0; f < fields_.size(); ++f) read_[f] = &fields_[f].read_in_place(node);
        keys_.clear();
        for (size_t i = 0; i < slots_.size(); ++i) {
            const Slot& slot = slots_[i];
            // count(*) takes any value: it counts the row.
            const Value* value = slot.field == kStar ? &star_ : read_[slot.field];
            if (slot.aggregated) {
                arguments_[i] = value;
            } else {
                keys_.push_back(value);
                arguments_[i] = nullptr;
            }
        }
        grouped.add_stored(keys_, arguments_);
    }

  private:
    static constexpr size_t kStar = SIZE_MAX;
    struct Slot {
        bool aggregated;
        size_t field;  // kStar for count(*)
    };
    std::vector<NodeFieldReader> fields_;
    std::vector<Slot> slots_;
    bool usable_ = false;
    const Value star_;
    std::vector<const Value*> read_;
    std::vector<const Value*> keys_;
    std::vector<const Value*> arguments_;
};

bool is_start(const ResultSet& input) {
    if (input.rows.size() != 1) return false;
    const ResultRow& row = input.rows[0];
    return row.node_bindings.empty() && row.edge_bindings.empty() && row.path_bindings.empty() &&
           row.values.empty();
}

// The scanned node and the projection over it, ready to take the nodes.
struct ScanAggregateShape {
    const NodePattern* node;
    Projection projection;
    std::vector<bool> aggregated;  // by item
    // Held apart: it keeps pointers into itself.
    std::unique_ptr<GroupedProjection> grouped;
};

std::optional<ScanAggregateShape> recognise(const CypherExecutor& executor,
                                            const std::vector<Clause>& clauses, size_t at,
                                            const ResultSet& input) {
    if (at + 1 >= clauses.size()) return std::nullopt;
    const NodePattern* node = single_node_pattern(clauses[at]);
    const std::optional<Projection> projection = projection_of(clauses[at + 1]);
    if (!node || !is_start(input) || !projection) return std::nullopt;
    ProjectionColumns columns = projection_columns(projection->items);
    if (!columns.any_aggregate) return std::nullopt;
    auto grouped = std::make_unique<GroupedProjection>(executor, projection->items, columns);
    if (!grouped->takes_passing_rows()) return std::nullopt;
    return ScanAggregateShape{node, *projection, std::move(columns.aggregated), std::move(grouped)};
}

size_t answer(const CypherExecutor& executor, const ScanAggregateShape& shape, ResultSet& rows) {
    const NodePattern* node = shape.node;
    const std::vector<ProjectionItem>& items = shape.projection.items;
    GroupedProjection& grouped = *shape.grouped;
    ColumnFeed feed(executor.graph(), *node->variable, items, shape.aggregated, grouped);

    const ScannedNodes scanned(executor, *node);
    ResultRow row;
    for (NodeIndex n : scanned.nodes()) {
        poll_cancellation();
        if (feed.usable()) {
            feed.add(grouped, n);
            continue;
        }
        row.node_bindings.set(*node->variable, n);
        grouped.add(row);
    }
    // Aggregates alone give their row over no nodes too.
    ResultSet out = grouped.finish(shape.projection.distinct, true);
    if (shape.projection.where)
        out = filter_rows(executor, *shape.projection.where, std::move(out));
    rows = std::move(out);
    return 2;
}

}  // namespace

size_t run_node_scan_aggregate(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                               size_t at, ResultSet& rows) {
    return recognise_then_answer<recognise, answer>(executor, clauses, at, rows);
}

}  // namespace tw::cypher
