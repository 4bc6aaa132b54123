// Cypher queries and the counters of the last mutating one.
#include "datatypes/errors.h"
#include "graph/cypher/cypher_query.h"
#include "python/args.h"
#include "python/convert/cypher_results.h"
#include "python/convert/dict_builder.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// Arguments are read, the query parsed and the parameters converted before the graph is borrowed,
// so a syntax or argument error raises without any borrow. The borrow kind then follows the parsed
// query: shared for a read-only one, exclusive for one that writes.
PyObject* m_cypher(GraphObject* self, PyObject* const* args) {
    const std::string query = arg_str(args[0], "query");
    const bool to_df = arg_flag(args[1], "to_df", false);
    PyObject* params = arg_opt_dict(args[2], "params");
    cypher::PreparedQuery prepared = cypher::prepare_query(query);
    const TextMap<Value> values = cypher_params(params);
    BorrowGuard guard = borrow_for_call(
        self, cypher::runs_read_only(prepared) ? Borrow::Shared : Borrow::Exclusive);
    cypher::CypherOutcome outcome = cypher::run_query(self->record, prepared, values);
    // The outcome owns its values: the Python result needs no borrow, and
    // building it (pandas included) holds up no other thread.
    guard.release();
    // The checks run in priority order: an EXPLAIN returns plan text even with to_df set, and
    // to_df wins over the stats form, so a mutating query asked for a DataFrame comes back without
    // its counters.
    if (outcome.plan_text) return py_str(*outcome.plan_text);
    if (to_df) return query_result_to_dataframe(outcome.result);
    if (outcome.stats) return mutating_result_to_py(outcome.result, *outcome.stats);
    return query_result_to_py(outcome.result);
}

// Converts the counters the record kept from its last mutating query.
PyObject* g_last_mutation_stats(GraphObject* self) {
    return mutation_stats_to_py(self->record.last_mutation_stats);
}

// InBody, since m_cypher takes its own borrow once it knows whether the query writes.
const MethodRow kRows[] = {
    {"cypher", "(query, *, to_df=False, params=None)", Borrow::InBody, m_cypher,
     "Run a Cypher query on the graph.\n\n"
     "query: the query text (str); a leading EXPLAIN returns the plan text instead.\n"
     "to_df: return a pandas DataFrame instead of a list of dicts (EXPLAIN still\n"
     "returns the plan text).\n"
     "params: dict of values for $name references; a list or tuple of scalars\n"
     "becomes a Cypher list.\n"
     "Returns one dict per row, column name to value (lists come back as lists);\n"
     "a query with CREATE, SET, DELETE, REMOVE or MERGE returns {'rows': [...],\n"
     "'stats': {...}} (no 'rows' when it yields none); the nodes it deletes leave this\n"
     "object's selection.\n"
     "Raises ValueError for a syntax error and RuntimeError for a failed run."},
};

const GetterRow kGetters[] = {
    {"last_mutation_stats", g_last_mutation_stats,
     "The counters of the last successful mutating Cypher query as a dict, or None."},
};

}  // namespace

const MethodFamily kCypherMethods{kRows, kGetters};

}  // namespace tw::py
