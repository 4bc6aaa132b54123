// A MATCH whose rows go on as they are made instead of being held all at
// once (row_chain.h): through the clauses after it that make their rows of
// each row on its own, up to the rows a SKIP and LIMIT keep (the MATCH
// stops once it has made them, when nothing on the way could fail on a
// later row); otherwise through the WHERE right after it and the WITHs
// that make one row of each, into a RETURN or WITH that aggregates (each
// row goes into its groups and is dropped), or into an ORDER BY that a
// LIMIT cuts (which holds only the rows that can still be among those it
// keeps). Either way the clauses give the rows, order and errors of their
// run one after the other. The same chain toward a LIMIT runs from the
// other clauses that make their rows of each row.
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/errors.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/execute/grouped_projection.h"
#include "graph/cypher/execute/row_chain.h"

namespace tw::cypher {
namespace {

// How many rows an ORDER BY at clauses[at] hands on to the SKIP and LIMIT
// after it; nullopt when there is no such ORDER BY, or it hands on all.
std::optional<size_t> rows_sorted_for(const CypherExecutor& executor,
                                      const std::vector<Clause>& clauses, size_t at) {
    if (at >= clauses.size() || clauses[at].kind != ClauseKind::OrderBy) return std::nullopt;
    return rows_wanted_after(executor, clauses, at + 1);
}

// ---- toward a LIMIT ----

// The end of a chain toward a LIMIT that goes on at clauses[from]: every
// clause from there that makes its rows of each row, but a MATCH that a
// WHERE follows, which is left to run on its own, where its rules may look
// its candidates up by the values of each row.
size_t chain_end(const std::vector<Clause>& clauses, size_t from) {
    size_t end = from;
    while (end < clauses.size() && makes_rows_of_each_row(clauses[end])) {
        const bool filtered_match = clauses[end].kind == ClauseKind::Match &&
                                    end + 1 < clauses.size() &&
                                    clauses[end + 1].kind == ClauseKind::Where;
        if (filtered_match) break;
        ++end;
    }
    return end;
}

// The columns of the rows that the clauses from `first` to `end` hand on:
// those of the last projection among them, else those that came in.
std::vector<std::string> chain_columns(const std::vector<Clause>& clauses, size_t first, size_t end,
                                       std::vector<std::string> incoming) {
    for (size_t at = end; at-- > first;) {
        if (const std::optional<Projection> projection = projection_of(clauses[at])) {
            return projection_columns(projection->items).names;
        }
    }
    return incoming;
}

// The chain from clauses[first] to clauses[end], its rows kept up to the
// `wanted` that a SKIP and LIMIT at clauses[end] keep.
void keep_rows_wanted(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                      size_t first, size_t end, size_t wanted, const TextMap<NodeGate>* gates,
                      const RowLookups* lookups, ResultSet& rows) {
    ResultSet out;
    out.columns = chain_columns(clauses, first, end, std::move(rows.columns));
    KeepRows keep(out.rows, wanted);
    RowChain(executor, clauses, first, end, rows.rows, gates, lookups, keep, true).run();
    rows = std::move(out);
}

// ---- into an aggregate ----

// The RETURN or WITH after the MATCH, taking its rows as they come. With
// grouping keys, rows go into the grouped projection in order, as the
// clause by clause run feeds them; with aggregates alone, every item reads
// every row, as that run reads all rows for one item before the next. An
// error of the projection is kept until the MATCH is done, whose own errors
// come first; then the one that run would meet first is raised.
class AggregateSink final : public RowSink {
  public:
    // None when the projection does not aggregate, keeps its rows (an
    // aggregate inside a larger expression runs over them at the end), or
    // fails before any row (it then fails after the MATCH, run the usual way).
    static std::unique_ptr<AggregateSink> make(const CypherExecutor& executor,
                                               const Projection& projection) {
        ProjectionColumns columns = projection_columns(projection.items);
        if (!columns.any_aggregate) return nullptr;
        std::unique_ptr<AggregateSink> sink(new AggregateSink(executor, projection));
        try {
            if (columns.all_aggregate) {
                for (const ProjectionItem& item : projection.items) {
                    sink->aggregates_.emplace_back(executor, item.expression);
                    if (!sink->aggregates_.back().active()) return nullptr;
                }
                sink->columns_ = std::move(columns.names);
                sink->errors_.resize(projection.items.size());
                sink->first_failed_ = projection.items.size();
            } else {
                sink->grouped_ = std::make_unique<GroupedProjection>(executor, projection.items,
                                                                     std::move(columns));
                if (!sink->grouped_->takes_passing_rows()) return nullptr;
            }
        } catch (const Error&) {
            return nullptr;
        }
        return sink;
    }

    bool take(const ResultRow& row) override {
        if (grouped_) {
            if (grouped_error_) return true;
            try {
                grouped_->add(row);
            } catch (const Error&) {
                grouped_error_ = std::current_exception();
            }
            return true;
        }
        // Items after one that failed are never read by that run.
        for (size_t i = 0; i < first_failed_; ++i) {
            try {
                aggregates_[i].add(0, row);
            } catch (const Error&) {
                errors_[i] = std::current_exception();
                first_failed_ = i;
            }
        }
        return true;
    }

    // The projection's rows, once the MATCH has made all of its own.
    ResultSet finish() {
        ResultSet out;
        if (grouped_) {
            if (grouped_error_) std::rethrow_exception(grouped_error_);
            out = grouped_->finish(projection_.distinct, false);
        } else {
            // Aggregates alone: one row, also over no rows (count 0).
            ResultRow row;
            for (size_t i = 0; i < aggregates_.size(); ++i) {
                if (errors_[i]) std::rethrow_exception(errors_[i]);
                row.values.set(columns_[i], aggregates_[i].result(0));
            }
            out.columns = std::move(columns_);
            out.rows.push_back(std::move(row));
        }
        if (projection_.where) out = filter_rows(executor_, *projection_.where, std::move(out));
        return out;
    }

  private:
    AggregateSink(const CypherExecutor& executor, const Projection& projection)
        : executor_(executor), projection_(projection) {}

    const CypherExecutor& executor_;
    const Projection projection_;
    // With grouping keys.
    std::unique_ptr<GroupedProjection> grouped_;
    std::exception_ptr grouped_error_;
    // Aggregates alone: by item, its aggregate and the error it met.
    std::vector<GroupedAggregate> aggregates_;
    std::vector<std::string> columns_;
    std::vector<std::exception_ptr> errors_;
    size_t first_failed_ = 0;
};

}  // namespace

size_t run_match_onward(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                        size_t at, const TextMap<NodeGate>* gates, const RowLookups* lookups,
                        ResultSet& rows) {
    const size_t end = chain_end(clauses, at + 1);
    if (const std::optional<size_t> wanted = rows_wanted_after(executor, clauses, end)) {
        keep_rows_wanted(executor, clauses, at, end, *wanted, gates, lookups, rows);
        return end;
    }
    const MatchClause& match = clauses[at].as<MatchClause>();
    size_t next = at + 1;
    const Predicate* where = nullptr;
    if (next < clauses.size() && clauses[next].kind == ClauseKind::Where) {
        where = &clauses[next].as<Predicate>();
        ++next;
    }
    // The WITHs that make one row of each, and a RETURN that does before an
    // ORDER BY that a LIMIT cuts: each row goes through them as it is made.
    const size_t first_step = next;
    bool steps_filter = false;
    while (next < clauses.size() && makes_rows_of_each_row(clauses[next])) {
        const std::optional<Projection> projection = projection_of(clauses[next]);
        if (!projection) break;
        if (clauses[next].kind == ClauseKind::Return &&
            !rows_sorted_for(executor, clauses, next + 1)) {
            break;
        }
        steps_filter = steps_filter || projection->where;
        ++next;
    }
    // The MATCH's rows through the steps into `last`; then the first error
    // in clause order.
    auto stream_into = [&](RowSink& last) {
        RowChain(executor, clauses, at, next, rows.rows, gates, lookups, last, false).run();
    };

    if (next < clauses.size()) {
        if (const std::optional<Projection> projection = projection_of(clauses[next])) {
            if (std::unique_ptr<AggregateSink> sink = AggregateSink::make(executor, *projection)) {
                stream_into(*sink);
                rows = sink->finish();
                return next + 1;
            }
        }
    }
    if (const std::optional<size_t> wanted = rows_sorted_for(executor, clauses, next)) {
        FirstRowsInOrder first(executor, clauses[next], *wanted);
        stream_into(first);
        rows.columns = chain_columns(clauses, at, next, std::move(rows.columns));
        rows.rows = std::move(first).rows();
        return next + 1;
    }
    if (steps_filter) {
        // Only the rows that the WHEREs keep are held.
        ResultSet out;
        out.columns = chain_columns(clauses, at, next, std::move(rows.columns));
        KeepRows keep(out.rows);
        stream_into(keep);
        rows = std::move(out);
        return next;
    }
    // Every row is held whichever way: the steps run clause by clause.
    std::optional<RowFilter> filter;
    if (where) filter.emplace(executor, *where);
    rows =
        match_rows(executor, match, std::move(rows), gates, lookups, filter ? &*filter : nullptr);
    return first_step;
}

size_t run_rows_onward(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                       size_t at, ResultSet& rows) {
    if (!makes_rows_of_each_row(clauses[at])) return 0;
    const size_t end = chain_end(clauses, at + 1);
    const std::optional<size_t> wanted = rows_wanted_after(executor, clauses, end);
    if (!wanted) return 0;
    keep_rows_wanted(executor, clauses, at, end, *wanted, nullptr, nullptr, rows);
    return end;
}

bool match_stops_at_limit(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                          size_t at, const ResultSet& rows) {
    const size_t end = chain_end(clauses, at + 1);
    if (!rows_wanted_after(executor, clauses, end)) return false;
    std::vector<ResultRow> none;
    KeepRows keep(none);
    return RowChain(executor, clauses, at, end, rows.rows, nullptr, nullptr, keep, true)
        .cannot_fail();
}

size_t run_made_rows_onward(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                            size_t first, const ResultRow& sample, const RowSource& source,
                            ResultSet& rows) {
    const size_t end = chain_end(clauses, first);
    const std::optional<size_t> wanted = rows_wanted_after(executor, clauses, end);
    if (!wanted) return 0;
    ResultSet out;
    out.columns = chain_columns(clauses, first, end, std::move(rows.columns));
    KeepRows keep(out.rows, *wanted);
    const std::vector<ResultRow> shape{sample};
    RowChain chain(executor, clauses, first, end, shape, nullptr, nullptr, keep, true, false);
    source(chain.head());
    chain.raise_error();
    rows = std::move(out);
    return end;
}

}  // namespace tw::cypher
