// The shortcut rules for a MATCH of one typed node filtered column-wise,
// and for matches that are only counted or grouped and counted: each gives
// exactly the rows the clause by clause run would (same rows, order and
// values); any shape it does not cover runs the ordinary way.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "datatypes/ascii_case.h"
#include "datatypes/cancellation.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/key_parts.h"
#include "graph/cypher/execute/node_column_filter.h"
#include "graph/cypher/execute/node_field.h"
#include "graph/cypher/execute/row_lookups.h"
#include "graph/cypher/execute/shortcut_rules.h"
#include "graph/cypher/execute/single_node_scan.h"
#include "graph/pattern/pattern_matcher.h"
#include "graph/store/type_table.h"

namespace tw::cypher {
namespace {

// A MATCH that runs like a plain MATCH where it stands: OPTIONAL MATCH
// does so only as the first clause.
const MatchClause* plain_match(const std::vector<Clause>& clauses, size_t at) {
    const Clause& clause = clauses[at];
    if (clause.kind == ClauseKind::Match || (at == 0 && clause.kind == ClauseKind::OptionalMatch)) {
        const auto& match = clause.as<MatchClause>();
        if (match.patterns.size() == 1 && match.path_assignments.empty()) return &match;
    }
    return nullptr;
}

// count(*) or count(v) for a node variable v of `nodes`: on the rows of a
// match each counts every row. count() is left to the aggregate, which
// refuses it.
bool counts_every_row(const ProjectionItem& item, std::span<const std::string_view> nodes) {
    const auto* call = item.expression.get_if<expr::FunctionCall>();
    if (!call || call->distinct || !equals_ignore_ascii_case(call->name, "count")) return false;
    if (call->args.empty()) return false;
    if (call->args[0].get_if<expr::Star>()) return true;
    const auto* variable = call->args[0].get_if<expr::Variable>();
    return variable && std::find(nodes.begin(), nodes.end(), variable->name) != nodes.end();
}

// The RETURN at `at` when it holds only such counts.
const ReturnClause* counting_return(const std::vector<Clause>& clauses, size_t at,
                                    std::span<const std::string_view> nodes) {
    if (at >= clauses.size() || clauses[at].kind != ClauseKind::Return) return nullptr;
    const auto& projection = clauses[at].as<ReturnClause>();
    for (const ProjectionItem& item : projection.items) {
        if (!counts_every_row(item, nodes)) return nullptr;
    }
    return &projection;
}

// The one row a projection of counts alone gives.
ResultSet count_result(const ReturnClause& projection, int64_t count) {
    ResultSet out;
    ResultRow row;
    for (const ProjectionItem& item : projection.items) {
        out.columns.push_back(column_name(item));
        row.values.set(out.columns.back(), Value::int64(count));
    }
    out.rows.push_back(std::move(row));
    return out;
}

// ---- a MATCH of one typed node and its WHERE, as the first clauses ----

// The nodes that MATCH (v:T {...}) WHERE <test of v> leaves, found without
// building rows: the WHERE runs column-wise over the type's table, or over
// the few nodes a lookup of its id or indexed equality names.
class TypedNodeScan {
  public:
    // Not ok() when the clauses do not start so, or the WHERE does not compile.
    TypedNodeScan(const CypherExecutor& executor, const std::vector<Clause>& clauses)
        : executor_(executor), graph_(executor.graph()) {
        const MatchClause* match = plain_match(clauses, 0);
        if (!match || match->patterns[0].elements.size() != 1) return;
        node_ = &std::get<NodePattern>(match->patterns[0].elements[0]);
        if (!node_->node_type) return;
        used_ = 1;
        const Predicate* where = nullptr;
        if (clauses.size() > 1 && clauses[1].kind == ClauseKind::Where) {
            if (!node_->variable) return;
            where = &clauses[1].as<Predicate>();
            ++used_;
        }
        type_ = graph_.find_name(*node_->node_type);
        if (type_) table_ = graph_.find_node_table(*type_).value_or(kNoIndex);
        if (where && table_ != kNoIndex) {
            filter_ = NodeColumnFilter::compile(*where, *node_->variable, graph_, table_,
                                                executor.params(), executor.regexes());
            if (!filter_) return;
            looked_up_ = where_lookup(executor, *match, *where, *node_->variable, {});
            // Tried one by one, a large share of the type costs more than the
            // column-wise pass over all of it.
            if (looked_up_ &&
                looked_up_->size() * kLookupShare > graph_.node_table(table_).row_node.size()) {
                looked_up_.reset();
            }
        }
        ok_ = true;
    }

    bool ok() const noexcept { return ok_; }
    // The MATCH and its WHERE.
    size_t clauses_used() const noexcept { return used_; }
    const std::optional<std::string>& variable() const noexcept { return node_->variable; }

    int64_t count() const {
        if (reads_whole_table()) {
            int64_t count = 0;
            // Without branches: half the rows may pass, in no predictable order.
            for_each_chunk([&](size_t begin, size_t end, const uint8_t* pass,
                               const std::vector<NodeIndex>& row_node) {
                for (size_t r = begin; r < end; ++r) {
                    count += pass[r - begin] & (row_node[r] != kNoIndex);
                }
                return true;
            });
            return count;
        }
        return static_cast<int64_t>(nodes().size());
    }

    // In the order the MATCH gives them: ascending index.
    std::vector<NodeIndex> nodes() const { return matched().nodes; }

    // The matched nodes and their rows in the type's table.
    struct Matched {
        std::vector<NodeIndex> nodes;
        std::vector<uint32_t> rows;
    };
    Matched matched() const {
        Matched out;
        if (table_ == kNoIndex) return out;
        if (reads_whole_table()) {
            // Without branches, as count() does.
            for_each_chunk([&](size_t begin, size_t end, const uint8_t* pass,
                               const std::vector<NodeIndex>& row_node) {
                uint32_t kept[kChunk];
                size_t n = 0;
                for (size_t r = begin; r < end; ++r) {
                    kept[n] = static_cast<uint32_t>(r);
                    n += pass[r - begin] & (row_node[r] != kNoIndex);
                }
                out.rows.insert(out.rows.end(), kept, kept + n);
                return true;
            });
            sort_by_node(graph_.node_table(table_).row_node, out);
            return out;
        }
        const ScannedNodes scanned(executor_, *node_, looked_up_ ? &*looked_up_ : nullptr);
        out.nodes.assign(scanned.nodes().begin(), scanned.nodes().end());
        out.rows.reserve(out.nodes.size());
        for (NodeIndex n : out.nodes) out.rows.push_back(graph_.node_row(n));
        if (!filter_) return out;
        std::vector<uint8_t> pass;
        filter_->run(out.rows, pass);
        size_t kept = 0;
        for (size_t i = 0; i < out.nodes.size(); ++i) {
            if (!pass[i]) continue;
            out.nodes[kept] = out.nodes[i];
            out.rows[kept++] = out.rows[i];
        }
        out.nodes.resize(kept);
        out.rows.resize(kept);
        return out;
    }

    uint32_t table() const noexcept { return table_; }

    // Whether the table's live rows are the type's nodes in ascending index,
    // the order of the MATCH: nodes_in_batches() then gives them in order.
    bool batches_in_node_order() const {
        return table_ == kNoIndex ||
               (reads_whole_table() && graph_.type_list_is_table_rows(table_) &&
                graph_.type_list_ascending(*type_));
    }
    // The matched nodes a chunk of the table at a time, each chunk's handed
    // to take(span) until it answers false: the rows after the ones a LIMIT
    // keeps are not read.
    template <class Take>
    void nodes_in_batches(Take&& take) const {
        if (table_ == kNoIndex) return;
        std::vector<NodeIndex> batch;
        for_each_chunk([&](size_t begin, size_t end, const uint8_t* pass,
                           const std::vector<NodeIndex>& row_node) {
            batch.clear();
            for (size_t r = begin; r < end; ++r) {
                if (pass[r - begin] && row_node[r] != kNoIndex) batch.push_back(row_node[r]);
            }
            return batch.empty() || take(std::span<const NodeIndex>(batch));
        });
    }

  private:
    static constexpr size_t kChunk = 4096;     // rows the WHERE passes on at a time
    static constexpr size_t kLookupShare = 8;  // a lookup serves up to 1/8 of the table

    // Nothing but the WHERE narrows the type, and no lookup serves it: its
    // table is read from end to end.
    bool reads_whole_table() const {
        return table_ != kNoIndex && !node_->properties && !looked_up_ &&
               table_agreeing_with_type_list(graph_, *type_);
    }

    // Fills out.nodes from out.rows and puts both in ascending node order;
    // rows follow the nodes' order unless slots were reused.
    static void sort_by_node(const std::vector<NodeIndex>& row_node, Matched& out) {
        out.nodes.reserve(out.rows.size());
        for (uint32_t r : out.rows) out.nodes.push_back(row_node[r]);
        if (std::is_sorted(out.nodes.begin(), out.nodes.end())) return;
        std::sort(out.rows.begin(), out.rows.end(),
                  [&](uint32_t a, uint32_t b) { return row_node[a] < row_node[b]; });
        for (size_t i = 0; i < out.rows.size(); ++i) out.nodes[i] = row_node[out.rows[i]];
    }

    // Calls fn(begin, end, pass, row_node) for the table's rows a
    // cache-sized chunk at a time, pass[r - begin] telling whether row r
    // passes the WHERE (vacant rows included), until it answers false.
    template <class Fn>
    void for_each_chunk(Fn&& fn) const {
        const std::vector<NodeIndex>& row_node = graph_.node_table(table_).row_node;
        uint8_t pass[kChunk];
        for (size_t begin = 0; begin < row_node.size(); begin += kChunk) {
            poll_cancellation(kChunk);
            const size_t end = std::min(row_node.size(), begin + kChunk);
            if (filter_) {
                filter_->run_range(begin, end, pass);
            } else {
                std::fill(pass, pass + (end - begin), 1);
            }
            if (!fn(begin, end, pass, row_node)) return;
        }
    }

    const CypherExecutor& executor_;
    const DirGraph& graph_;
    const NodePattern* node_ = nullptr;
    size_t used_ = 0;
    std::optional<NameId> type_;
    uint32_t table_ = kNoIndex;  // kNoIndex: the type has no table, so no nodes
    std::optional<NodeColumnFilter> filter_;
    // The nodes a lookup of the WHERE's equality names, ascending; none
    // when it has no such equality.
    std::optional<std::vector<NodeIndex>> looked_up_;
    bool ok_ = false;
};

std::vector<std::string_view> variables_of(const TypedNodeScan& scan) {
    std::vector<std::string_view> out;
    if (scan.variable()) out.push_back(*scan.variable());
    return out;
}

// The scan at the start, and the RETURN after it when that only counts;
// `to_limit` when its rows go on toward a LIMIT that stops it.
struct ScanShape {
    TypedNodeScan scan;
    const ReturnClause* counting;
    const std::vector<Clause>* clauses;
    bool to_limit;
};

std::optional<ScanShape> recognise_typed_node_scan(const CypherExecutor& executor,
                                                   const std::vector<Clause>& clauses, size_t at,
                                                   const ResultSet& rows) {
    if (at != 0) return std::nullopt;
    TypedNodeScan scan(executor, clauses);
    if (!scan.ok()) return std::nullopt;
    const ReturnClause* counting =
        counting_return(clauses, scan.clauses_used(), variables_of(scan));
    // A LIMIT that stops the MATCH once it has its rows: the scan stops too
    // when it reads its table in the MATCH's order, a chunk at a time; else
    // the general run, which walks the type's list, does.
    const bool to_limit = !counting && match_stops_at_limit(executor, clauses, 0, rows);
    if (to_limit && !scan.batches_in_node_order()) return std::nullopt;
    return ScanShape{std::move(scan), counting, &clauses, to_limit};
}

size_t answer_typed_node_scan(const CypherExecutor& executor, const ScanShape& shape,
                              ResultSet& rows) {
    const TypedNodeScan& scan = shape.scan;
    const size_t used = scan.clauses_used();
    if (shape.counting) {
        rows = count_result(*shape.counting, scan.count());
        return used + 1;
    }
    if (shape.to_limit) {
        // One reused row: only the rows the clauses after keep are copied.
        ResultRow row;
        const auto bind = [&](NodeIndex n) {
            if (scan.variable()) row.node_bindings.set(*scan.variable(), n);
        };
        bind(0);
        const ResultRow sample = row;
        const RowSource source = [&](RowSink& sink) {
            scan.nodes_in_batches([&](std::span<const NodeIndex> nodes) {
                for (NodeIndex n : nodes) {
                    bind(n);
                    if (!sink.take(row)) return false;
                }
                return true;
            });
        };
        return run_made_rows_onward(executor, *shape.clauses, used, sample, source, rows);
    }
    const std::vector<NodeIndex> nodes = scan.nodes();
    ResultSet out;
    out.columns = std::move(rows.columns);
    // Made row by row, so that the checks for a stop also come while the
    // memory of millions of rows is first touched.
    out.rows.reserve(nodes.size());
    for_each_index_counted(nodes.size(), [&](uint64_t i) {
        ResultRow& row = out.rows.emplace_back();
        if (scan.variable()) row.node_bindings.set(*scan.variable(), nodes[i]);
        return true;
    });
    rows = std::move(out);
    return used;
}

// ---- ... and a final RETURN of the node's fields ----

// How a final RETURN item reads a scanned node, as evaluate() would on its
// row: a property, the bare variable (its title) or a literal.
struct DirectItem {
    std::optional<NodeFieldReader> reader;
    bool title = false;
    Value literal;
};

std::optional<DirectItem> direct_item(const DirGraph& graph, const Expression& expression,
                                      const std::optional<std::string>& variable) {
    if (const auto* access = expression.get_if<expr::PropertyAccess>()) {
        if (access->variable != variable) return std::nullopt;
        return DirectItem{NodeFieldReader(graph, access->property), false, {}};
    }
    if (const auto* name = expression.get_if<expr::Variable>()) {
        if (name->name != variable) return std::nullopt;
        return DirectItem{std::nullopt, true, {}};
    }
    if (const auto* literal = expression.get_if<expr::Literal>()) {
        return DirectItem{std::nullopt, false, literal->value};
    }
    return std::nullopt;
}

// ---- a MATCH of one pattern whose matches are only counted ----

// The node and edge variables of the pattern; false when a name stands for
// both.
bool pattern_variables(const Pattern& pattern, std::vector<std::string_view>& nodes,
                       std::vector<std::string_view>& edges) {
    for (const PatternElement& element : pattern.elements) {
        if (const auto* node = std::get_if<NodePattern>(&element)) {
            if (node->variable) nodes.push_back(*node->variable);
        } else if (const auto& edge = std::get<EdgePattern>(element); edge.variable) {
            edges.push_back(*edge.variable);
        }
    }
    return std::none_of(edges.begin(), edges.end(), [&](std::string_view edge) {
        return std::find(nodes.begin(), nodes.end(), edge) != nodes.end();
    });
}

// Whether every match the row admits is a row of the join: the row binds
// none of the pattern's edge names (a bound edge would have to agree) and
// holds no value under a name of the pattern (a null one matches nothing,
// and a node's would hide it from the count).
bool row_admits_counting(const ResultRow& row, std::span<const std::string_view> nodes,
                         std::span<const std::string_view> edges) {
    for (std::string_view edge : edges) {
        if (row.node_bindings.find(edge) || row.edge_bindings.find(edge) || row.values.find(edge)) {
            return false;
        }
    }
    for (std::string_view node : nodes) {
        if (row.values.find(node)) return false;
    }
    return true;
}

// A MATCH of one pattern and a RETURN that counts its matches.
struct PatternCountShape {
    const Pattern* pattern;
    const ReturnClause* counting;
};

std::optional<PatternCountShape> recognise_pattern_count(const CypherExecutor& /*executor*/,
                                                         const std::vector<Clause>& clauses,
                                                         size_t at, const ResultSet& rows) {
    const MatchClause* match = plain_match(clauses, at);
    if (!match) return std::nullopt;
    const Pattern& pattern = match->patterns[0];
    std::vector<std::string_view> nodes;
    std::vector<std::string_view> edges;
    if (!pattern_variables(pattern, nodes, edges)) return std::nullopt;
    const ReturnClause* counting = counting_return(clauses, at + 1, nodes);
    if (!counting) return std::nullopt;
    for (const ResultRow& row : rows.rows) {
        if (!row_admits_counting(row, nodes, edges)) return std::nullopt;
    }
    return PatternCountShape{&pattern, counting};
}

size_t answer_pattern_count(const CypherExecutor& executor, const PatternCountShape& shape,
                            ResultSet& rows) {
    const Pattern& pattern = *shape.pattern;
    int64_t count = 0;
    PatternMatchOptions options;
    options.params = &executor.params();
    for (const ResultRow& row : rows.rows) {
        poll_cancellation();
        const TextMap<NodeIndex> bound = bound_nodes_of(row);
        options.bound_nodes = &bound;
        try {
            PatternMatcher matcher(executor.graph(), pattern, options);
            count += static_cast<int64_t>(matcher.count());
        } catch (const PatternShapeError& error) {
            fail(error.what());
        }
    }
    rows = count_result(*shape.counting, count);
    return 2;
}

// ---- the first MATCH grouped by node properties and counted ----

// MATCH <pattern> RETURN v.key, ..., count(*), ... as the first clauses:
// the matches are grouped as they come, no row is built. The groups, their
// order and their key values are those of the row by row grouping.
struct GroupedCountShape {
    const Pattern* pattern;
    const ReturnClause* projection;
    // By item: the property the item groups by, nullptr for a count.
    std::vector<const expr::PropertyAccess*> keys;
};

std::optional<GroupedCountShape> recognise_grouped_count(const CypherExecutor& /*executor*/,
                                                         const std::vector<Clause>& clauses,
                                                         size_t at, const ResultSet& /*rows*/) {
    if (at != 0) return std::nullopt;
    const MatchClause* match = plain_match(clauses, 0);
    if (!match || clauses.size() < 2 || clauses[1].kind != ClauseKind::Return) return std::nullopt;
    const Pattern& pattern = match->patterns[0];
    std::vector<std::string_view> nodes;
    std::vector<std::string_view> edges;
    if (!pattern_variables(pattern, nodes, edges)) return std::nullopt;
    const auto& projection = clauses[1].as<ReturnClause>();
    if (projection.distinct) return std::nullopt;
    std::vector<const expr::PropertyAccess*> keys(projection.items.size(), nullptr);
    bool any_key = false;
    bool any_count = false;
    for (size_t i = 0; i < projection.items.size(); ++i) {
        const Expression& expression = projection.items[i].expression;
        if (counts_every_row(projection.items[i], nodes)) {
            any_count = true;
        } else if (const auto* access = expression.get_if<expr::PropertyAccess>();
                   access &&
                   std::find(nodes.begin(), nodes.end(), access->variable) != nodes.end()) {
            keys[i] = access;
            any_key = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any_key || !any_count) return std::nullopt;
    return GroupedCountShape{&pattern, &projection, std::move(keys)};
}

size_t answer_grouped_count(const CypherExecutor& executor, const GroupedCountShape& shape,
                            ResultSet& rows) {
    const Pattern& pattern = *shape.pattern;
    const ReturnClause& projection = *shape.projection;
    const std::vector<const expr::PropertyAccess*>& keys = shape.keys;

    // The key nodes of every match first, then their values read in bulk
    // (the nodes are scattered: reads are started ahead), then the groups.
    std::vector<std::vector<NodeIndex>> key_nodes(keys.size());
    PatternMatchOptions options;
    options.params = &executor.params();
    try {
        PatternMatcher matcher(executor.graph(), pattern, options);
        std::vector<size_t> binding_of(keys.size(), 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i]) continue;
            const auto& names = matcher.variables();
            binding_of[i] = static_cast<size_t>(
                std::find(names.begin(), names.end(), keys[i]->variable) - names.begin());
        }
        matcher.run([&](const PatternMatch& found) {
            for (size_t i = 0; i < keys.size(); ++i) {
                if (keys[i]) key_nodes[i].push_back(found.bindings[binding_of[i]].node);
            }
            return true;
        });
    } catch (const PatternShapeError& error) {
        fail(error.what());
    }
    // The stored values are pointed at, not copied; only a computed field
    // (the type) is read into `computed`.
    std::vector<std::vector<const Value*>> key_cells(keys.size());
    std::vector<std::vector<Value>> computed(keys.size());
    size_t matches = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i]) continue;
        matches = key_nodes[i].size();
        key_cells[i].resize(matches);
        const NodeFieldReader reader(executor.graph(), keys[i]->property);
        if (reader.reads_in_place()) {
            reader.read_many_in_place(key_nodes[i], key_cells[i].data());
            continue;
        }
        computed[i].resize(matches);
        reader.read_many(key_nodes[i], computed[i].data());
        for (size_t m = 0; m < matches; ++m) key_cells[i][m] = &computed[i][m];
    }

    struct Group {
        std::vector<Value> key_values;
        int64_t count = 0;
    };
    std::vector<Group> groups;
    TextMap<size_t> group_of_key;
    std::string key;
    constexpr size_t kTextAhead = 16;  // texts are scattered: load them ahead of use
    for (size_t m = 0; m < matches; ++m) {
        key.clear();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i]) continue;
            if (m + kTextAhead < matches) {
                const Value& ahead = *key_cells[i][m + kTextAhead];
                if (ahead.kind() == ValueKind::String) __builtin_prefetch(ahead.as_string().data());
            }
            append_text_part(*key_cells[i][m], key);
        }
        auto [it, fresh] = group_of_key.try_emplace(key, groups.size());
        if (fresh) {
            Group& group = groups.emplace_back();
            for (size_t i = 0; i < keys.size(); ++i) {
                if (keys[i]) group.key_values.push_back(*key_cells[i][m]);
            }
        }
        ++groups[it->second].count;
    }

    ResultSet out;
    for (const ProjectionItem& item : projection.items) out.columns.push_back(column_name(item));
    for (Group& group : groups) {
        ResultRow& row = out.rows.emplace_back();
        size_t k = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i]) row.values.set(out.columns[i], std::move(group.key_values[k++]));
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i]) row.values.set(out.columns[i], Value::int64(group.count));
        }
    }
    rows = std::move(out);
    return 2;
}

// The scan of the whole query and how each column of its RETURN reads a node.
struct DirectShape {
    TypedNodeScan scan;
    std::vector<DirectItem> items;
    std::vector<std::string> columns;
};

std::optional<DirectShape> recognise_direct_result(const CypherExecutor& executor,
                                                   const std::vector<Clause>& clauses) {
    TypedNodeScan scan(executor, clauses);
    if (!scan.ok() || scan.clauses_used() + 1 != clauses.size()) return std::nullopt;
    if (clauses.back().kind != ClauseKind::Return) return std::nullopt;
    const auto& projection = clauses.back().as<ReturnClause>();
    if (projection.distinct) return std::nullopt;
    std::vector<DirectItem> items;
    std::vector<std::string> columns;
    for (const ProjectionItem& item : projection.items) {
        auto direct = direct_item(executor.graph(), item.expression, scan.variable());
        if (!direct) return std::nullopt;
        items.push_back(std::move(*direct));
        columns.push_back(column_name(item));
    }
    return DirectShape{std::move(scan), std::move(items), std::move(columns)};
}

QueryResult answer_direct_result(const CypherExecutor& executor, DirectShape& shape) {
    const TypedNodeScan& scan = shape.scan;
    std::vector<DirectItem>& items = shape.items;
    const DirGraph& graph = executor.graph();
    QueryResult out;
    out.columns = std::move(shape.columns);
    // Items of one column name: the last one's value shows in each.
    std::vector<size_t> shown(items.size());
    for (size_t c = 0; c < items.size(); ++c) {
        shown[c] = c;
        for (size_t later = c + 1; later < items.size(); ++later) {
            if (out.columns[later] == out.columns[c]) shown[c] = later;
        }
    }
    const TypedNodeScan::Matched matched = scan.matched();
    const std::vector<NodeIndex>& nodes = matched.nodes;
    out.cells.resize(items.size());
    for (size_t c = 0; c < items.size(); ++c) {
        DirectItem& item = items[shown[c]];
        std::vector<Value>& cells = out.cells[c];
        cells.reserve(nodes.size());
        if (item.reader) {
            // All nodes share the type's table: its column is read by row.
            Value constant;
            const Value* column =
                nodes.empty() ? nullptr : item.reader->column(scan.table(), constant);
            constexpr size_t kAhead = 64;  // scattered rows: load the cells ahead of use
            for_each_index_counted(nodes.size(), [&](uint64_t r) {
                if (column && r + kAhead < nodes.size()) {
                    __builtin_prefetch(&column[matched.rows[r + kAhead]]);
                }
                const Value* cell = column ? &column[matched.rows[r]] : &constant;
                cells.push_back(cell->is_absent() ? Value::null() : *cell);
                return true;
            });
        } else if (item.title) {
            for_each_index_counted(nodes.size(), [&](uint64_t r) {
                cells.push_back(node_title_value(graph, nodes[r]));
                return true;
            });
        } else {
            cells.assign(nodes.size(), item.literal);
        }
    }
    return out;
}

}  // namespace

std::optional<QueryResult> run_direct_result(const CypherExecutor& executor,
                                             const std::vector<Clause>& clauses) {
    std::optional<DirectShape> shape = recognise_direct_result(executor, clauses);
    if (!shape) return std::nullopt;
    return answer_direct_result(executor, *shape);
}

size_t run_typed_node_scan(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                           size_t at, ResultSet& rows) {
    return recognise_then_answer<recognise_typed_node_scan, answer_typed_node_scan>(
        executor, clauses, at, rows);
}

size_t run_grouped_count(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                         size_t at, ResultSet& rows) {
    return recognise_then_answer<recognise_grouped_count, answer_grouped_count>(executor, clauses,
                                                                                at, rows);
}

size_t run_pattern_count(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                         size_t at, ResultSet& rows) {
    return recognise_then_answer<recognise_pattern_count, answer_pattern_count>(executor, clauses,
                                                                                at, rows);
}

}  // namespace tw::cypher
