#include "graph/query/node_filter.h"

#include <algorithm>

#include "datatypes/cancellation.h"
#include "datatypes/hash_map.h"
#include "datatypes/strictly_ascending.h"
#include "graph/query/table_rows.h"

namespace tw {

namespace {

// Inputs shorter than this are scanned without looking at indexes.
constexpr size_t kIndexMinInput = 32;
// An index is used only when it lists at most 1/kIndexAdvantage of the
// input: beyond that, sorting or hashing its lists costs more than the scan.
constexpr size_t kIndexAdvantage = 4;
// Cells loaded ahead of a column scan: the loads of one row after another
// are too few to keep memory busy on their own.
constexpr size_t kColumnAhead = 64;
// Rows tested at a time, their passing nodes gathered on the stack.
constexpr size_t kRowBlock = 512;

// Writes the nodes of the rows among [first, end) that are not free and
// pass to `out`, in row order, and returns how many: every row's node is
// written at the end of the output, which advances only past a row that
// passes and is not free, so a row costs no branch.
template <class RowPasses>
size_t gather_passing_rows(const NodeIndex* row_node, size_t first, size_t end,
                           RowPasses row_passes, NodeIndex* out) {
    size_t count = 0;
    for (size_t row = first; row < end; ++row) {
        const NodeIndex n = row_node[row];
        out[count] = n;
        count += static_cast<size_t>(row_passes(static_cast<uint32_t>(row)) & (n != kNoIndex));
    }
    return count;
}

// gather_passing_rows() for a column tested by one integer range, when
// every cell among the rows is an Int64; nullopt when one is not. The
// verdicts are taken as if every cell were an Int64, and thrown away when
// one was not; a range check is one unsigned comparison.
template <bool kFreeRows>
std::optional<size_t> gather_integer_rows(const NodeIndex* row_node, size_t first, size_t end,
                                          const Value* column, KeyTest::IntegerRange range,
                                          NodeIndex* out) {
    if (range.low > range.high) return std::nullopt;  // no integer passes
    const uint64_t low = static_cast<uint64_t>(range.low);
    const uint64_t width = static_cast<uint64_t>(range.high) - low;
    const Value* const cells = column + first;
    const NodeIndex* const nodes = row_node + first;
    const size_t rows = end - first;
    uint8_t others = 0;
    size_t count = 0;
    for (size_t k = 0; k < rows; ++k) {
        __builtin_prefetch(cells + k + kColumnAhead);
        others |= static_cast<uint8_t>(cells[k].kind()) ^ static_cast<uint8_t>(ValueKind::Int64);
        const bool passes = static_cast<uint64_t>(cells[k].as_int64()) - low <= width;
        out[count] = nodes[k];
        if constexpr (kFreeRows) {
            count += static_cast<size_t>(passes & (nodes[k] != kNoIndex));
        } else {
            count += static_cast<size_t>(passes);
        }
    }
    if (others) return std::nullopt;
    return count;
}

// Appends what gather(first, end, out) writes for each block of the rows
// [first, end) in turn.
template <class Gather>
void append_gathered(size_t first, size_t end, Gather gather, std::vector<NodeIndex>& kept) {
    NodeIndex block[kRowBlock];
    for (size_t b = first; b < end; b += kRowBlock) {
        const size_t block_end = std::min(end, b + kRowBlock);
        poll_cancellation(block_end - b);
        const size_t count = gather(b, block_end, block);
        kept.insert(kept.end(), block, block + count);
    }
}

bool has_live_rows(const NodeTable& table) {
    return table.row_node.size() > table.free_rows.size();
}

}  // namespace

NodeFilter::NodeFilter(const DirGraph& graph, const ConditionMap& conditions) : graph_(graph) {
    std::vector<NodeKey> keys;
    keys.reserve(conditions.size());
    key_tests_.reserve(conditions.size());
    for (const auto& [name, list] : conditions) {
        keys.push_back(resolve_node_key(graph, name, true));
        key_tests_.emplace_back(list);
    }
    // The first equality test of each property key; the fixed keys never
    // read a property index, even one on a property of the same name.
    std::vector<EqualityTest> equalities;
    if (graph.has_any_index()) {
        for (size_t k = 0; k < keys.size(); ++k) {
            if (keys[k].source != KeySource::Property || !keys[k].property) continue;
            for (const auto& c : conditions[k].second) {
                if (c.op() == ConditionOp::Equals) {
                    equalities.push_back(EqualityTest{*keys[k].property, &c.operand()});
                    break;
                }
            }
        }
    }
    plans_.resize(graph.node_table_count());
    for (uint32_t t = 0; t < plans_.size(); ++t) plan_table(t, conditions, keys, equalities);

    std::vector<uint8_t> live(plans_.size(), 0);
    for (uint32_t t = 0; t < plans_.size(); ++t) live[t] = has_live_rows(graph.node_table(t));
    live_tables_use_ = index_use(live);
}

void NodeFilter::plan_table(uint32_t t, const ConditionMap& conditions,
                            const std::vector<NodeKey>& keys,
                            const std::vector<EqualityTest>& equalities) {
    TablePlan& plan = plans_[t];
    const NodeTable& table = graph_.node_table(t);
    plan.first_test = static_cast<uint32_t>(tests_.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].source == KeySource::Type) {
            const Value type = Value::string(graph_.name(table.type_name));
            if (!conditions_hold(conditions[k].second, &type)) plan.rejects_all = true;
            continue;
        }
        const Value* column = key_column(graph_, t, keys[k]);
        if (column) {
            tests_.push_back(RowTest{column, &key_tests_[k]});
        } else if (!key_tests_[k].absent_passes()) {
            plan.rejects_all = true;
        }
    }
    if (plan.rejects_all) {
        tests_.resize(plan.first_test);
        return;
    }
    plan.test_count = static_cast<uint32_t>(tests_.size()) - plan.first_test;
    if (!equalities.empty()) {
        plan.candidates = index_candidates(graph_, table.type_name, equalities);
    }
}

bool NodeFilter::passes(NodeIndex n) const noexcept {
    if (!graph_.is_live(n)) return false;
    const TablePlan& plan = plans_[graph_.node_table_index(n)];
    return !plan.rejects_all && row_passes(plan, graph_.node_row(n));
}

NodeFilter::IndexUse NodeFilter::index_use(const std::vector<uint8_t>& tables) const {
    IndexUse use;
    for (size_t t = 0; t < plans_.size(); ++t) {
        if (!tables[t] || plans_[t].rejects_all) continue;
        if (plans_[t].candidates) {
            use.usable = true;
            use.total += plans_[t].candidates->total;
        } else {
            use.covers_all = false;
        }
    }
    return use;
}

const std::vector<NodeIndex>& NodeFilter::sorted_candidates() const {
    if (!sorted_candidates_) {
        std::vector<NodeIndex> all;
        for (const TablePlan& plan : plans_) {
            if (!plan.candidates) continue;
            for (const auto* list : plan.candidates->lists) {
                all.insert(all.end(), list->begin(), list->end());
            }
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        sorted_candidates_ = std::move(all);
    }
    return *sorted_candidates_;
}

const HashSet<NodeIndex>& NodeFilter::candidate_set() const {
    if (!candidate_set_) {
        const auto& sorted = sorted_candidates();
        candidate_set_.emplace(sorted.begin(), sorted.end());
    }
    return *candidate_set_;
}

std::vector<NodeIndex> NodeFilter::scan(std::span<const NodeIndex> nodes) const {
    std::vector<NodeIndex> kept;
    if (nodes.size() >= kIndexMinInput) {
        // The leading nodes that are a table's rows in row order are tested
        // by walking the columns in storage order instead of looking every
        // node up through its slot.
        kept.reserve(nodes.size());
        nodes = nodes.subspan(
            for_each_leading_row_range(graph_, nodes, [&](uint32_t t, size_t first, size_t end) {
                append_passing_rows(t, first, end, kept);
            }));
    }
    for_each_index_counted(nodes.size(), [&](uint64_t i) {
        if (passes(nodes[i])) kept.push_back(nodes[i]);
        return true;
    });
    return kept;
}

std::vector<NodeIndex> NodeFilter::filter(std::span<const NodeIndex> nodes) const {
    if (!live_tables_use_.usable || nodes.size() < kIndexMinInput) return scan(nodes);

    IndexUse use = live_tables_use_;
    if (!use.covers_all) {
        // Some type is not indexed: are any of its nodes in this input?
        std::vector<uint8_t> touched(plans_.size(), 0);
        for (NodeIndex n : nodes) {
            if (graph_.is_live(n)) touched[graph_.node_table_index(n)] = 1;
        }
        use = index_use(touched);
    }
    if (!use.usable || use.total * kIndexAdvantage > nodes.size()) return scan(nodes);

    std::vector<NodeIndex> kept;
    const bool ascending = strictly_ascending(nodes);
    if (use.covers_all && ascending) {
        // The input order is the candidates' order: walk the candidates.
        for (NodeIndex n : sorted_candidates()) {
            if (std::binary_search(nodes.begin(), nodes.end(), n) && passes(n)) kept.push_back(n);
        }
        return kept;
    }
    const HashSet<NodeIndex>& listed = candidate_set();
    for_each_index_counted(nodes.size(), [&](uint64_t i) {
        const NodeIndex n = nodes[i];
        if (!graph_.is_live(n)) return true;
        if (plans_[graph_.node_table_index(n)].candidates && !listed.contains(n)) return true;
        if (passes(n)) kept.push_back(n);
        return true;
    });
    return kept;
}

std::optional<std::vector<NodeIndex>> NodeFilter::filter_noted_level(
    const SelectionLevel& level) const {
    // An index may serve the list instead of a scan: that path decides by it.
    if (live_tables_use_.usable || level.groups().size() != 1) return std::nullopt;
    const SelectionGroup& group = level.groups().front();
    if (group.parent || group.nodes.size() < kIndexMinInput) return std::nullopt;
    std::vector<NodeIndex> kept;
    kept.reserve(group.nodes.size());
    if (!for_each_noted_row_range(graph_, level, [&](uint32_t t, size_t first, size_t end) {
            append_passing_rows(t, first, end, kept);
        })) {
        return std::nullopt;
    }
    return kept;
}

std::vector<NodeIndex> NodeFilter::filter_all_live() const {
    const IndexUse& use = live_tables_use_;
    if (use.usable && use.covers_all && use.total * kIndexAdvantage <= graph_.node_count()) {
        std::vector<NodeIndex> kept;
        for (NodeIndex n : sorted_candidates()) {
            if (passes(n)) kept.push_back(n);
        }
        return kept;
    }
    // Table by table, row by row: the columns are read in storage order and
    // tables that cannot pass are skipped whole. Rows usually follow node
    // order; when they do not, the result is sorted once at the end.
    std::vector<NodeIndex> kept;
    size_t rows = 0;
    for (uint32_t t = 0; t < plans_.size(); ++t) {
        if (!plans_[t].rejects_all) rows += graph_.node_table(t).row_node.size();
    }
    kept.reserve(rows);
    bool ascending = true;
    for (uint32_t t = 0; t < plans_.size(); ++t) {
        const size_t before = kept.size();
        append_passing_rows(t, 0, graph_.node_table(t).row_node.size(), kept);
        ascending =
            ascending && std::is_sorted(kept.begin() + (before ? before - 1 : 0), kept.end());
    }
    if (!ascending) std::sort(kept.begin(), kept.end());
    return kept;
}

void NodeFilter::append_passing_rows(uint32_t t, size_t first, size_t end,
                                     std::vector<NodeIndex>& kept) const {
    const TablePlan& plan = plans_[t];
    if (plan.rejects_all) return;
    const NodeIndex* const row_node = graph_.node_table(t).row_node.data();
    const bool free_rows = !graph_.node_table(t).free_rows.empty();
    if (plan.test_count == 0) {
        append_gathered(
            first, end,
            [&](size_t b, size_t e, NodeIndex* out) {
                return gather_passing_rows(
                    row_node, b, e, [](uint32_t) { return true; }, out);
            },
            kept);
    } else if (plan.test_count == 1) {
        // Local copies: the loop then keeps them in registers.
        const Value* const column = tests_[plan.first_test].column;
        const KeyTest test = *tests_[plan.first_test].test;
        const auto range = test.integer_range();
        const auto passes = [column, test](uint32_t row) {
            __builtin_prefetch(column + row + kColumnAhead);
            return test.passes(column[row]);
        };
        append_gathered(
            first, end,
            [&](size_t b, size_t e, NodeIndex* out) {
                if (range) {
                    // A block holding a cell of another kind is tested again
                    // in general.
                    const auto count =
                        free_rows ? gather_integer_rows<true>(row_node, b, e, column, *range, out)
                                  : gather_integer_rows<false>(row_node, b, e, column, *range, out);
                    if (count) return *count;
                }
                return gather_passing_rows(row_node, b, e, passes, out);
            },
            kept);
    } else {
        append_gathered(
            first, end,
            [&](size_t b, size_t e, NodeIndex* out) {
                return gather_passing_rows(
                    row_node, b, e, [&](uint32_t row) { return row_passes(plan, row); }, out);
            },
            kept);
    }
}

}  // namespace tw
