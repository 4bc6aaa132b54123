/*
 * Runs one calculate request over a selection level. parse_program turns the text into a
 * CalcProgram and phrases its errors for users, requested_level picks and checks the level, and
 * evaluate_equation chooses per-node evaluation, per-group aggregation or aggregation over
 * parent–child connections. An aggregate of a plain variable reads that variable's cells directly,
 * column-wise where nodes are table rows, instead of building a context per node. calculate_step
 * either writes the results as a property through run_write_step and store_results, or returns
 * them with the failed entries dropped, failing only when nothing succeeded.
 */
#include "graph/expr/calculation.h"

#include <algorithm>
#include <array>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "datatypes/text_join.h"
#include "datatypes/unicode_text.h"
#include "graph/expr/calc_contexts.h"
#include "graph/expr/calc_eval.h"
#include "graph/expr/calc_parser.h"
#include "graph/load/property_update.h"
#include "graph/query/chain_step.h"
#include "graph/query/table_rows.h"

namespace tw {
namespace {

// Names that users write as functions, besides the aggregates; a bare one
// gets a hint to add parentheses, as a bare aggregate does.
constexpr std::array<std::string_view, 5> kOtherFunctionLikeNames = {"var", "stdev", "median",
                                                                     "stddev", "variance"};

// Each code point is tested for "_" or a Unicode letter or digit, so text before a "(" such as "a
// *" is not taken for a function name.
bool is_name(std::string_view text) {
    return for_each_code_point(text,
                               [](char32_t c) { return c == U'_' || is_unicode_alphanumeric(c); });
}

// A call of a name that is no aggregate function: "foo(x)".
void check_function_name(const std::string& expression) {
    // Works on the lowercased text before the first "(": "Foo(x)" gives "foo", which is no
    // aggregate, so it throws with the supported names; "sum(x)", "(a + b)" (empty name) and "a *
    // (b)" ("a *" is no name) go on to the parser.
    const std::string lower = unicode_lowercase(expression);
    const size_t open = lower.find('(');
    if (open == std::string::npos) return;
    const std::string_view name = trim_unicode_whitespace(std::string_view(lower).substr(0, open));
    if (name.empty() || find_aggregate(name) || !is_name(name)) return;
    throw value_error("Unknown aggregate function '" + std::string(name) +
                      "'. Supported functions are: " + supported_aggregate_names());
}

// The parser's message, told in terms of what the text looks like.
std::string parse_failure_message(const std::string& expression, const std::string& message) {
    // Only whether "(" and ")" occur is checked, not how many of each, so "((a)" falls through to
    // the general message. A bare aggregate name such as "sum" fails in the parser for lack of
    // "(", and gets the hint to add parentheses, quoted as the user wrote it.
    if (expression.empty()) return "Expression cannot be empty.";
    const bool open = expression.find('(') != std::string::npos;
    const bool close = expression.find(')') != std::string::npos;
    if (open && !close) return "Missing closing parenthesis in expression.";
    if (close && !open) return "Unexpected closing parenthesis in expression.";
    if (!open && !close) {
        const std::string bare = unicode_lowercase(trim_unicode_whitespace(expression));
        if (find_aggregate(bare) ||
            std::find(kOtherFunctionLikeNames.begin(), kOtherFunctionLikeNames.end(), bare) !=
                kOtherFunctionLikeNames.end()) {
            return "Function '" + expression + "' requires parentheses. Try '" + expression +
                   "(property)' instead.";
        }
    }
    return "Failed to parse expression: " + message +
           ". Check for syntax errors or case sensitivity in function names (use 'sum', not "
           "'SUM').";
}

CalcProgram parse_program(const std::string& expression) {
    // This runs outside the try, so its message reaches the caller unchanged; only the parser's
    // errors are rephrased.
    check_function_name(expression);
    try {
        return parse_calc_expression(expression);
    } catch (const Error& e) {
        throw value_error(parse_failure_message(expression, e.what()));
    }
}

// The highest-numbered "SchemaNode" whose title is the node type, if any.
std::optional<NodeIndex> schema_node_for(const DirGraph& graph, const std::string& node_type) {
    // Returns nullopt at once when the graph has no "SchemaNode" name. Titles are compared as
    // Values, and among several matches the highest index is kept.
    const auto type = graph.find_name("SchemaNode");
    if (!type) return std::nullopt;
    const Value title = Value::string(node_type);
    std::optional<NodeIndex> found;
    for (NodeIndex n : graph.nodes_of_type(*type)) {
        if (graph.is_live(n) && graph.node_type(n) == *type && graph.node_title(n).eq(title) &&
            (!found || n > *found)) {
            found = n;
        }
    }
    return found;
}

// Every variable must be a property of the schema node describing the
// first node's type, when there is one.
void check_schema(const DirGraph& graph, const SelectionLevel& level,
                  const std::vector<std::string>& variables) {
    // Only the first node of the first non-empty group decides which type is checked; a dead first
    // node, or a type without a schema node, skips the check. "title", "type" and "id" always
    // pass, and any other variable not among the schema's properties throws with the list of those
    // properties.
    const SelectionGroup* first = nullptr;
    for (const SelectionGroup& group : level.groups()) {
        if (!group.nodes.empty()) {
            first = &group;
            break;
        }
    }
    if (!first || !graph.is_live(first->nodes.front())) return;
    const std::string& node_type = graph.node_type_name(first->nodes.front());
    const auto schema = schema_node_for(graph, node_type);
    if (!schema) return;
    std::vector<std::string> names;
    graph.for_each_node_property(
        *schema, [&](NameId name, const Value&) { names.push_back(graph.name(name)); });
    for (const std::string& variable : variables) {
        if (variable == "title" || variable == "type" || variable == "id") continue;
        if (std::find(names.begin(), names.end(), variable) != names.end()) continue;
        throw value_error("Property '" + variable + "' does not exist on '" + node_type +
                          "' nodes. Available properties: " + join_texts(names, ", "));
    }
}

CalculationResult outcome_result(CalcOutcome outcome) {
    CalculationResult result;
    // A failed outcome gives Null even if a value was set before the failure.
    result.value = outcome.error ? Value::null() : std::move(outcome.value);
    result.error = std::move(outcome.error);
    return result;
}

// Gives one result per selected node, in group order. A dead node gets "Node not found" and no
// label; a live one hands exactly one context to evaluate_for_contexts, which therefore takes its
// single-object path. The context vector is reused from node to node.
std::vector<CalculationResult> evaluate_per_node(const DirGraph& graph, const SelectionLevel& level,
                                                 const CalcProgram& program) {
    // The reader's variables are the program's sorted list, so a Variable node's slot indexes the
    // context this reader fills.
    const NodeContextReader reader(graph, program.variables);
    CalcContext context;
    std::vector<CalculationResult> results;
    results.reserve(level.node_count());
    for (const SelectionGroup& group : level.groups()) {
        for (NodeIndex n : group.nodes) {
            poll_cancellation();
            CalculationResult result;
            if (!graph.is_live(n)) {
                result.error = "Node not found";
            } else {
                result = outcome_result(evaluate_for_contexts(*program.root, [&](auto&& take) {
                    reader.read(n, context);
                    take(context);
                }));
                result.label = text_title(graph, n);
            }
            result.node = n;
            results.push_back(std::move(result));
        }
    }
    return results;
}

// The outcome of a group without a live node.
CalcOutcome no_valid_nodes() {
    return {Value::null(), "No valid nodes found"};
}

// The context value of a String cell.
Value context_value_of_text(const Value& cell) {
    // Puts the String cell through with_context_value, the conversion the node reader uses, and
    // keeps what the callback receives; add_cells takes this function as its text_value.
    Value value;
    NodeContextReader::with_context_value(&cell, [&](const Value& v) { value = v; });
    return value;
}

// Feeds `collector` the cells in `column` of `table`'s live rows among rows
// [first, end), in row order, a run of rows without a free one at a time.
void add_live_row_cells(const NodeTable& table, const Value* column, size_t first, size_t end,
                        AggregateCollector& collector) {
    if (!column) return;  // every node lacks the variable: no number
    // With no free rows every row in the range is live, so the whole range goes in one call.
    if (table.free_rows.empty()) {
        collector.add_cells({column + first, end - first}, context_value_of_text);
        return;
    }
    const std::vector<NodeIndex>& row_node = table.row_node;
    // Splits the range at free rows, whose row_node is kNoIndex: rows [0, 5) with row 2 free give
    // the runs [0, 2) and [3, 5).
    for (size_t row = first; row < end;) {
        while (row < end && row_node[row] == kNoIndex) ++row;
        const size_t run = row;
        while (row < end && row_node[row] != kNoIndex) ++row;
        if (row > run) collector.add_cells({column + run, row - run}, context_value_of_text);
    }
}

// One group, a whole type most often: one collector takes every cell. The
// leading nodes that are a table's rows in row order are read column-wise,
// the others one by one in a walk compiled as one loop so that the running
// summary stays in registers.
[[gnu::flatten]] CalcOutcome aggregate_variable_over_one_group(const DirGraph& graph,
                                                               const SelectionLevel& level,
                                                               const NodeKeyReader& cells,
                                                               const CalcExpr& aggregate) {
    const std::vector<NodeIndex>& nodes = level.groups().front().nodes;
    AggregateCollector collector(aggregate);
    collector.reserve(nodes.size());
    // Counts the rows as work for cancellation before their cells are read.
    const auto add_rows = [&](uint32_t t, size_t first, size_t end) {
        poll_cancellation(end - first);
        add_live_row_cells(graph.node_table(t), cells.column(t), first, end, collector);
    };
    // When for_each_noted_row_range reports true, every node counts as read column-wise; otherwise
    // for_each_leading_row_range gives how many leading nodes it fed, and the loop below takes the
    // rest from that index.
    const size_t leading = for_each_noted_row_range(graph, level, add_rows)
                               ? nodes.size()
                               : for_each_leading_row_range(graph, nodes, add_rows);
    const Value* const missing = NodeKeyReader::missing();
    // Nodes already read column-wise make the group valid, even if none of their cells held a
    // number.
    bool any = leading > 0;
    bool stopped = false;
    collector.add_values([&](auto&& add) {
        for (size_t i = leading; i < nodes.size(); ++i) {
            // Cancellation only sets a flag and leaves the walk, so add_values writes its locals
            // back before Cancelled is thrown below.
            if (cancellation_due()) [[unlikely]] {
                stopped = true;
                return;
            }
            const Value* cell = cells.cell_of(nodes[i]);
            if (!cell) continue;  // stale entry
            any = true;
            // The missing() marker is passed on as nullptr, as for a node that lacks the variable.
            NodeContextReader::with_context_value(cell == missing ? nullptr : cell, add);
        }
    });
    if (stopped) throw Cancelled{};
    // A group in which no node had a cell reports "No valid nodes found" instead of an aggregate
    // over nothing.
    return any ? collector.finish() : no_valid_nodes();
}

// An aggregate of a plain variable reads the variable's cells for the whole
// level at once, without building contexts; emit(outcome) takes the
// outcome of each group in turn.
template <class Emit>
void aggregate_variable_per_group(const DirGraph& graph, const SelectionLevel& level,
                                  const NodeContextReader& reader, const CalcExpr& aggregate,
                                  Emit&& emit) {
    // The operand is a Variable, and its slot picks the reader for that variable's cells.
    const NodeKeyReader& cells = reader.variable(aggregate.left->slot);
    const Value* const missing = NodeKeyReader::missing();
    // A single group takes the column-wise path above.
    if (level.groups().size() == 1) {
        emit(aggregate_variable_over_one_group(graph, level, cells, aggregate));
        return;
    }
    // Groups come in order; the one being collected is closed when the walk
    // moves past it (a group without entries gets no cell at all). One
    // collector serves every group in turn, keeping its memory.
    AggregateCollector collector(aggregate);
    // closed is the index of the group now being collected; every group before it has been
    // emitted.
    size_t closed = 0;
    bool any = false;
    // A group's cells are counted as work when it closes: the checks stay
    // out of the walk over the cells.
    const auto close_until = [&](size_t group) {
        // Emits every group up to `group`, empty ones included; an empty one sees any as false and
        // gets no_valid_nodes. If cells arrive only for groups 0 and 2, the first cell of group 2
        // emits group 0's aggregate and then group 1's "No valid nodes found".
        for (; closed < group; ++closed) {
            poll_cancellation(1 + level.groups()[closed].nodes.size());
            emit(any ? collector.finish() : no_valid_nodes());
            collector.restart();
            any = false;
        }
    };
    cells.for_each_cell(level, [&](size_t group, const Value* cell) {
        if (group != closed) [[unlikely]]
            close_until(group);
        if (!cell) return;  // stale entry
        any = true;
        NodeContextReader::with_context_value(cell == missing ? nullptr : cell,
                                              [&](const Value& v) { collector.add_value(v); });
    });
    // Emits the last group and any empty groups after it, so emit runs once per group and in group
    // order, which the callers rely on for their indexing.
    close_until(level.groups().size());
}

template <class Emit>
void aggregate_per_group(const DirGraph& graph, const SelectionLevel& level,
                         const NodeContextReader& reader, const CalcExpr& aggregate, Emit&& emit) {
    // Any other operand, such as price * quantity, builds a full context for each live node and
    // lets the collector in evaluate_for_contexts evaluate it.
    if (aggregate.left->kind == CalcExpr::Kind::Variable) {
        aggregate_variable_per_group(graph, level, reader, aggregate, emit);
        return;
    }
    CalcContext context;
    for (const SelectionGroup& group : level.groups()) {
        bool any = false;
        CalcOutcome outcome = evaluate_for_contexts(aggregate, [&](auto&& take) {
            for (NodeIndex n : group.nodes) {
                poll_cancellation();
                if (!graph.is_live(n)) continue;
                any = true;
                reader.read(n, context);
                take(context);
            }
        });
        // A group without any live node reports no_valid_nodes in place of the collector's
        // outcome.
        emit(any ? std::move(outcome) : no_valid_nodes());
    }
}

std::vector<CalculationResult> evaluate_per_group(const DirGraph& graph,
                                                  const SelectionLevel& level,
                                                  const CalcProgram& program) {
    const NodeContextReader reader(graph, program.variables);
    std::vector<CalculationResult> results;
    results.reserve(level.groups().size());
    aggregate_per_group(graph, level, reader, *program.root, [&](CalcOutcome outcome) {
        // emit is called once per group in order, so the number of results so far is the index of
        // the current group.
        const std::optional<NodeIndex> parent = level.groups()[results.size()].parent;
        CalculationResult& result = results.emplace_back(outcome_result(std::move(outcome)));
        result.label = text_title(graph, parent);
        result.parent = parent;
    });
    return results;
}

// The per-group path of a call that only returns its results: the failed
// groups are left out as they come, keeping only the first error for when
// every group failed.
struct GroupEvaluation {
    GroupValues kept;
    std::optional<std::string> first_error;
};

GroupEvaluation evaluate_group_values(const DirGraph& graph, const SelectionLevel& level,
                                      const CalcProgram& program) {
    const NodeContextReader reader(graph, program.variables);
    GroupEvaluation evaluation;
    // A non-null graph marks that this path ran, which calculate_step checks.
    evaluation.kept.graph = &graph;
    evaluation.kept.values.reserve(level.groups().size());
    size_t group = 0;
    aggregate_per_group(graph, level, reader, *program.root, [&](CalcOutcome outcome) {
        const std::optional<NodeIndex> parent = level.groups()[group++].parent;
        if (outcome.error) {
            if (!evaluation.first_error) evaluation.first_error = std::move(outcome.error);
            return;
        }
        evaluation.kept.values.push_back({std::move(outcome.value), parent});
    });
    return evaluation;
}

std::vector<CalculationResult> evaluate_over_connections(const DirGraph& graph,
                                                         const SelectionLevel& level,
                                                         const CalcProgram& program) {
    // Gives one result per group, from the connections between its parent and each child. A child
    // counts only when it is live and read returns true. A non-aggregate expression succeeds only
    // for a parent with exactly one such connection; with more, evaluate_for_contexts reports that
    // it expected a single object.
    const ConnectionContextReader reader(graph, program.variables);
    CalcContext context;
    std::vector<CalculationResult> results;
    for (const SelectionGroup& group : level.groups()) {
        if (!group.parent) {
            results.push_back({std::nullopt, "No parent node for connection aggregation",
                               Value::null(), std::nullopt, std::nullopt});
            continue;
        }
        const NodeIndex parent = *group.parent;
        bool any = false;
        CalcOutcome outcome = evaluate_for_contexts(*program.root, [&](auto&& take) {
            // A dead parent hands over no context, so the group ends as "No connections found
            // between parent and children".
            if (!graph.is_live(parent)) return;
            for (NodeIndex child : group.nodes) {
                poll_cancellation();
                if (!graph.is_live(child) || !reader.read(parent, child, context)) continue;
                any = true;
                take(context);
            }
        });
        if (!any) outcome = {Value::null(), "No connections found between parent and children"};
        CalculationResult result = outcome_result(std::move(outcome));
        result.label = text_title(graph, parent);
        result.parent = parent;
        results.push_back(std::move(result));
    }
    return results;
}

struct Evaluation {
    std::vector<CalculationResult> results;
    bool is_aggregation = false;
    size_t level_index = 0;
    // The level's node count, which is passed into the report.
    uint64_t node_count = 0;
};

// The level the request names, failing on an empty selection, a level out of
// range or one without nodes.
const SelectionLevel& requested_level(const CurrentSelection& selection,
                                      const CalculateRequest& request, Evaluation& evaluation) {
    if (selection.levels.empty()) {
        throw value_error(
            "No nodes selected. Please apply filters or traversals before calculating.");
    }
    // Without a requested level the last one is used: with three levels, index 2.
    evaluation.level_index = request.level_index.value_or(selection.levels.size() - 1);
    if (evaluation.level_index >= selection.levels.size()) {
        throw value_error("Invalid level index: " + std::to_string(evaluation.level_index) +
                          ". Selection only has " + std::to_string(selection.levels.size()) +
                          " levels.");
    }
    const SelectionLevel& level = selection.levels[evaluation.level_index];
    evaluation.node_count = level.node_count();
    if (evaluation.node_count == 0) {
        throw value_error("No nodes found at level " + std::to_string(evaluation.level_index) +
                          ". Make sure your filters and traversals return data.");
    }
    return level;
}

// Evaluates the request; a plain aggregate (no connections) whose results are
// only returned goes to `group_values` instead of the general results when
// that is given.
Evaluation evaluate_equation(const DirGraph& graph, const CurrentSelection& selection,
                             const CalculateRequest& request,
                             GroupEvaluation* group_values = nullptr) {
    // Parsing comes first, so a syntax error is reported even when the selection is empty.
    const CalcProgram program = parse_program(request.expression);
    Evaluation evaluation;
    const SelectionLevel& level = requested_level(selection, request, evaluation);
    evaluation.is_aggregation = program.root->has_aggregate();
    if (request.aggregate_connections) {
        // A single level has no parent–child pairs; this case gives one error result instead of
        // throwing.
        if (selection.levels.size() == 1) {
            evaluation.results.push_back(
                {std::nullopt,
                 "Connection aggregation requires a traversal (at least 2 selection "
                 "levels)",
                 Value::null(), std::nullopt, std::nullopt});
        } else {
            evaluation.results = evaluate_over_connections(graph, level, program);
        }
        return evaluation;
    }
    // Applies only to node evaluation; the connection path above has already returned.
    check_schema(graph, level, program.variables);
    if (evaluation.is_aggregation && group_values) {
        *group_values = evaluate_group_values(graph, level, program);
        return evaluation;
    }
    evaluation.results = evaluation.is_aggregation ? evaluate_per_group(graph, level, program)
                                                   : evaluate_per_node(graph, level, program);
    return evaluation;
}

// Errors are gathered for the report first. Then every result whose target is live is written,
// using the parent for aggregates and the node otherwise. A failed result carries Null from
// outcome_result, so its target is written as Null too.
CalculationOperationReport store_results(DirGraph& graph, const CalculateRequest& request,
                                         const Evaluation& evaluation, const Stopwatch& clock) {
    std::vector<std::string> errors;
    for (const CalculationResult& result : evaluation.results) {
        poll_cancellation();
        if (!result.error) continue;
        errors.push_back((result.label ? "Node '" + *result.label + "': " : std::string()) +
                         "Evaluation error: " + *result.error);
    }
    PropertyUpdates updates;
    for (const CalculationResult& result : evaluation.results) {
        poll_cancellation();
        const std::optional<NodeIndex> target =
            evaluation.is_aggregation ? result.parent : result.node;
        if (target && graph.is_live(*target)) updates.emplace_back(*target, result.value);
    }
    // Throws when no target was live, before anything is written.
    if (updates.empty()) {
        throw value_error("No valid nodes found to store '" + *request.store_as +
                          "'. Selection level: " + std::to_string(evaluation.level_index) +
                          ", Aggregation: " + (evaluation.is_aggregation ? "true" : "false"));
    }
    const NodeOperationReport written = update_node_properties(graph, updates, *request.store_as);
    const uint64_t with_errors = errors.size();
    CalculationOperationReport report = CalculationOperationReport::make(
        "process_equation", request.expression, evaluation.node_count, written.nodes_updated,
        with_errors, clock.elapsed_ms(), evaluation.is_aggregation);
    report.errors = std::move(errors);
    return report;
}

[[noreturn]] void rethrow_evaluating(const std::string& expression, const Error& e) {
    throw value_error("Error evaluating expression '" + expression + "': " + e.what());
}

[[noreturn]] void no_results(const std::string& expression) {
    rethrow_evaluating(expression, value_error("No results from calculation. Check that your "
                                               "selection contains data."));
}

}  // namespace

// With store_as, the evaluation runs on the graph that run_write_step hands over and the results
// are stored; without it, the results are returned, a plain aggregate's through GroupValues. Every
// Error raised during evaluation is rethrown with the expression named.
CalculateOutcome calculate_step(GraphRecord& receiver, const CalculateRequest& request) {
    const Stopwatch clock;
    if (request.store_as) {
        check_writable(*request.store_as);
        // The store is made unique before the other checks, as every store_as call does.
        try {
            return run_write_step(receiver, request.keep_selection,
                                  [&](DirGraph& graph, const CurrentSelection& selection) {
                                      const Evaluation evaluation =
                                          evaluate_equation(graph, selection, request);
                                      return store_results(graph, request, evaluation, clock);
                                  })
                .record;
        } catch (const Error& e) {
            rethrow_evaluating(request.expression, e);
        }
    }
    Evaluation evaluation;
    GroupEvaluation group_values;
    try {
        // Passing group_values sends a plain aggregate's values into GroupValues instead of
        // results.
        evaluation =
            evaluate_equation(*receiver.inner, *receiver.selection, request, &group_values);
    } catch (const Error& e) {
        rethrow_evaluating(request.expression, e);
    }
    const auto fail_all = [&](const std::string& first_error) {
        throw value_error("Error in calculation '" + request.expression + "': " + first_error);
    };
    // Kept values are returned even when other groups failed; only when no group succeeded does
    // the first error, or "No results", fail the call.
    if (group_values.kept.graph) {
        if (!group_values.kept.values.empty()) return std::move(group_values.kept);
        if (group_values.first_error) fail_all(*group_values.first_error);
        no_results(request.expression);
    }
    std::vector<CalculationResult>& results = evaluation.results;
    if (results.empty()) no_results(request.expression);
    // The call fails only when every result failed, and then with the first error; otherwise the
    // failed results are dropped and the rest are returned.
    if (std::all_of(results.begin(), results.end(), [](const auto& r) { return r.error; })) {
        fail_all(*results.front().error);
    }
    std::erase_if(results, [](const CalculationResult& r) { return r.error.has_value(); });
    return std::move(results);
}

}  // namespace tw
