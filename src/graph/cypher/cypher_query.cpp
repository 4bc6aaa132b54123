#include "graph/cypher/cypher_query.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/collected_bindings.h"
#include "graph/cypher/execute/executor.h"
#include "graph/cypher/execute/mutation_clauses.h"
#include "graph/cypher/execute/optional_count_fusion.h"
#include "graph/cypher/execute/order_by_columns.h"
#include "graph/cypher/execute/path_list_reads.h"
#include "graph/cypher/execute/pattern_name_reuses.h"
#include "graph/cypher/execute/shortest_path.h"
#include "graph/cypher/execute/unfindable_ids.h"
#include "graph/cypher/execute/union_columns.h"
#include "graph/cypher/execute/unknown_functions.h"
#include "graph/cypher/execute/write_targets.h"
#include "graph/cypher/parse/parser_cursor.h"
#include "graph/cypher/plan/planner.h"
#include "graph/cypher/plan/query_plan_text.h"

namespace tw::cypher {

PreparedQuery prepare_query(std::string_view text) {
    try {
        PreparedQuery prepared{parse_cypher(text)};
        sort_by_projected_columns(prepared.query.clauses);
        return prepared;
    } catch (const Error& error) {
        throw value_error(std::string("Cypher syntax error: ") + error.what());
    }
}

bool is_mutating_query(const CypherQuery& query) {
    return std::any_of(query.clauses.begin(), query.clauses.end(),
                       [](const Clause& clause) { return is_mutating(clause.kind); });
}

bool runs_read_only(const PreparedQuery& prepared) {
    return prepared.query.explain || !is_mutating_query(prepared.query);
}

namespace {

[[noreturn]] void rethrow_as_execution_error(const Error& error) {
    throw runtime_error(std::string("Cypher execution error: ") + error.what());
}

// The query after the UNION that ends `branch`, or nullptr.
const CypherQuery* next_union_branch(const CypherQuery& branch) {
    if (branch.clauses.empty() || branch.clauses.back().kind != ClauseKind::Union) return nullptr;
    return &*branch.clauses.back().as<UnionClause>().query;
}

// The column names the branch's RETURN gives, each once and sorted; nullopt
// when they are known only once it runs (no RETURN, or RETURN *).
std::optional<std::vector<std::string>> returned_columns(const CypherQuery& branch) {
    const auto last_return =
        std::find_if(branch.clauses.rbegin(), branch.clauses.rend(),
                     [](const Clause& clause) { return clause.kind == ClauseKind::Return; });
    if (last_return == branch.clauses.rend()) return std::nullopt;
    std::vector<std::string> names;
    for (const ProjectionItem& item : last_return->as<ReturnClause>().items) {
        if (item.expression.get_if<expr::Star>()) return std::nullopt;
        names.push_back(column_name(item));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The queries after a UNION run read-only, whether the query before them
// writes or not, so a write there can never run; and a query that writes
// runs its first branch before UNION compares the columns. Both refused
// before any branch runs: a refusal met on the way would leave the first
// branch's writes done and uncounted.
void refuse_union_that_cannot_run(const CypherQuery& query) {
    for (const CypherQuery* branch = next_union_branch(query); branch;
         branch = next_union_branch(*branch)) {
        if (is_mutating_query(*branch)) {
            rethrow_as_execution_error(runtime_error(kWriteInReadOnlyRun));
        }
    }
    if (!is_mutating_query(query)) return;
    const auto first = returned_columns(query);
    for (const CypherQuery* branch = next_union_branch(query); first && branch;
         branch = next_union_branch(*branch)) {
        const auto columns = returned_columns(*branch);
        if (columns && *columns != *first) {
            rethrow_as_execution_error(runtime_error(kUnionColumnsDiffer));
        }
    }
}

// Each branch of a UNION starts from no names: a collect() of a
// relationship or path, a list read of a variable-length relationship or a
// path, and a SET, REMOVE or DELETE of a name that no earlier clause of its
// branch binds to what it writes, would fail or give nothing on every row,
// after the rows and clauses before had written; so would a MERGE or CREATE
// by an id given as null or NaN, and, in any branch of a query that writes,
// a call of a function that does not exist.
void refuse_branches_that_cannot_run(const CypherQuery& query, const TextMap<Value>& params) {
    const bool writes = is_mutating_query(query);
    for (const CypherQuery* branch = &query; branch; branch = next_union_branch(*branch)) {
        try {
            if (writes) refuse_unknown_functions(branch->clauses);
            refuse_collected_bindings(branch->clauses);
            refuse_path_list_reads(branch->clauses);
            refuse_pattern_name_reuses(branch->clauses);
            check_shortest_paths(branch->clauses);
            if (is_mutating_query(*branch)) {
                check_write_targets(branch->clauses);
                refuse_known_unfindable_ids(branch->clauses, params);
            }
        } catch (const Error& error) {
            rethrow_as_execution_error(error);
        }
    }
}

// What can be known to fail before the query runs fails then, so that no
// write is made before the failure and none is left uncounted.
void refuse_query_that_cannot_run(const CypherQuery& query, const TextMap<Value>& params) {
    try {
        require_parameters(query.parameters, params);
    } catch (const Error& error) {
        rethrow_as_execution_error(error);
    }
    refuse_union_that_cannot_run(query);
    refuse_branches_that_cannot_run(query, params);
}

// The nodes a run removed leave the selection of the graph object it wrote
// through; other objects sharing that selection keep theirs.
void forget_removed_nodes(GraphRecord& record, const std::vector<NodeIndex>& removed) {
    if (auto kept = without_removed_nodes(*record.selection, removed)) {
        record.selection = std::make_shared<CurrentSelection>(std::move(*kept));
    }
}

}  // namespace

void plan_query(CypherQuery& query, const DirGraph& graph, const TextMap<Value>& params) {
    optimize_query(query, graph, params);
    fuse_optional_match_counts(query);
}

CypherOutcome run_query(const DirGraph& graph, PreparedQuery& prepared,
                        const TextMap<Value>& params, const RunOptions& options) {
    if (!prepared.query.explain) refuse_query_that_cannot_run(prepared.query, params);
    plan_query(prepared.query, graph, params);
    CypherOutcome outcome;
    if (prepared.query.explain) {
        outcome.plan_text = format_query_plan(prepared.query);
        return outcome;
    }
    try {
        outcome.result = CypherExecutor(graph, params, options).execute(prepared.query);
    } catch (const Error& error) {
        rethrow_as_execution_error(error);
    }
    return outcome;
}

CypherOutcome run_query(GraphRecord& record, PreparedQuery& prepared, const TextMap<Value>& params,
                        const RunOptions& options) {
    if (runs_read_only(prepared)) return run_query(*record.inner, prepared, params, options);
    refuse_query_that_cannot_run(prepared.query, params);
    plan_query(prepared.query, *record.inner, params);
    DirGraph& graph = record.store_for_write();
    CypherOutcome outcome;
    // Removals stay when a later clause fails, so they leave the selection then too.
    std::vector<NodeIndex> removed;
    try {
        MutatingRun run = execute_mutating_query(graph, prepared.query, params, options, &removed);
        outcome.result = std::move(run.result);
        outcome.stats = run.stats;
    } catch (const Error& error) {
        forget_removed_nodes(record, removed);
        rethrow_as_execution_error(error);
    } catch (...) {
        forget_removed_nodes(record, removed);
        throw;
    }
    forget_removed_nodes(record, removed);
    record.last_mutation_stats = outcome.stats;
    return outcome;
}

}  // namespace tw::cypher
