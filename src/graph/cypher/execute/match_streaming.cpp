// A MATCH whose rows go on as they are made instead of being held all at
// once: through the WHERE right after it (a row it drops is never kept),
// through the WITHs after it that make one row of each (and their WHEREs),
// then into a RETURN or WITH that aggregates (each row goes into its groups
// and is dropped), into an ORDER BY that a LIMIT cuts (which holds only the
// rows that can still be among those it keeps), or toward a LIMIT after
// plain projections (the MATCH stops once it has made the rows the LIMIT
// keeps). Either way the clauses give the rows, order and errors of their
// run one after the other: the MATCH and WHERE meet their errors first, as
// they would while making every row before the next clause starts, and the
// error of a later clause waits until those before it are done; the MATCH
// stops early only when the rows it would still make could fail nowhere.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/errors.h"
#include "datatypes/overloaded.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/functions.h"
#include "graph/cypher/execute/grouped_projection.h"
#include "graph/cypher/execute/node_field.h"
#include "graph/cypher/parse/aggregates.h"

namespace tw::cypher {
namespace {

// ---- which evaluations cannot fail ----

bool cannot_fail(const CypherExecutor& executor, const Predicate& predicate);

// Whether `expression` gives a value on every row without failing: reads,
// literals, parameters that were given, and arithmetic and CASE of those.
// Calls, lists and indexing may fail on some value, so they are not taken.
bool cannot_fail(const CypherExecutor& executor, const Expression& expression) {
    auto fine = [&](const Expression& e) { return cannot_fail(executor, e); };
    return std::visit(
        Overloaded{
            [](const expr::PropertyAccess&) { return true; },
            [](const expr::Variable&) { return true; },
            [](const expr::Literal&) { return true; },
            [](const expr::Star&) { return true; },
            [&](const expr::Parameter& n) {
                return executor.params().find(n.name) != executor.params().end();
            },
            [&]<int K>(const expr::Arithmetic<K>& n) { return fine(*n.left) && fine(*n.right); },
            [&](const expr::Negate& n) { return fine(*n.operand); },
            [&](const expr::Case& n) {
                if (n.operand && !fine(**n.operand)) return false;
                if (n.else_expr && !fine(**n.else_expr)) return false;
                for (const expr::CaseBranch& branch : n.when_clauses) {
                    const auto* test = std::get_if<Box<Predicate>>(&branch.condition);
                    const auto* value = std::get_if<Box<Expression>>(&branch.condition);
                    if (test && !cannot_fail(executor, **test)) return false;
                    if (value && !fine(**value)) return false;
                    if (!fine(*branch.result)) return false;
                }
                return true;
            },
            [](const auto&) { return false; },
        },
        expression.node);
}

// The same for a condition: comparisons (a regular expression that does not
// compile matches nothing), connectives, null, IN and text tests of such
// expressions. EXISTS is not taken.
bool cannot_fail(const CypherExecutor& executor, const Predicate& predicate) {
    auto fine = [&](const Expression& e) { return cannot_fail(executor, e); };
    auto decides = [&](const Predicate& p) { return cannot_fail(executor, p); };
    return std::visit(
        Overloaded{
            [&](const pred::Comparison& n) { return fine(n.left) && fine(n.right); },
            [&]<int K>(const pred::Junction<K>& n) {
                return decides(*n.left) && decides(*n.right);
            },
            [&](const pred::Not& n) { return decides(*n.operand); },
            [&]<int K>(const pred::NullTest<K>& n) { return fine(n.operand); },
            [&](const pred::In& n) {
                if (!fine(n.expr)) return false;
                for (const Expression& item : n.list) {
                    if (!fine(item)) return false;
                }
                return true;
            },
            [&]<int K>(const pred::TextTest<K>& n) { return fine(n.expr) && fine(n.pattern); },
            [](const pred::Exists&) { return false; },
        },
        predicate.node);
}

// ---- through projections of one row each ----

// Whether a RETURN or WITH makes one row of each row it is given, on its
// own: no DISTINCT, no aggregate.
bool projects_each_row(const Projection& projection) {
    if (projection.distinct) return false;
    for (const ProjectionItem& item : projection.items) {
        if (contains_aggregate(item.expression)) return false;
    }
    return true;
}

bool cannot_fail(const CypherExecutor& executor, const Projection& projection) {
    if (projection.where && !cannot_fail(executor, *projection.where)) return false;
    for (const ProjectionItem& item : projection.items) {
        if (!cannot_fail(executor, item.expression)) return false;
    }
    return true;
}

// A RETURN or WITH that makes one row of each, and its WHERE, taking rows as
// they come and handing on those the WHERE keeps. Run clause by clause, it
// projects every row before its WHERE tests one, and only once the clauses
// before it have made all of theirs: so an error of either is kept, the
// rows still come (a clause before may fail on a later one, and that error
// comes first), and none goes past the step that failed.
class ProjectedRows final : public RowSink {
  public:
    ProjectedRows(const CypherExecutor& executor, const Projection& projection, RowSink& next)
        : executor_(executor),
          items_(projection.items),
          columns_(projection_columns(projection.items)),
          values_(projection.items.size()),
          passed_(projection.items.size()),
          next_(next) {
        if (projection.where) filter_.emplace(executor, *projection.where);
        for (const ProjectionItem& item : items_) {
            const auto* access = item.expression.get_if<expr::PropertyAccess>();
            fields_.emplace_back();
            if (access) fields_.back().emplace(executor.graph(), access->property);
        }
    }

    bool take(const ResultRow& row) override {
        if (projection_error_) return true;
        try {
            for (size_t i = 0; i < items_.size(); ++i) {
                passed_[i] = passes_binding(columns_, i, row);
                if (!passed_[i]) values_[i] = item_value(i, row);
            }
        } catch (const Error&) {
            projection_error_ = std::current_exception();
            return true;
        }
        if (where_error_) return true;
        projected_ = row;
        give_item_values(projected_, columns_.names, passed_, values_);
        try {
            if (filter_ && !filter_->keeps(projected_)) return true;
        } catch (const Error&) {
            where_error_ = std::current_exception();
            return true;
        }
        return next_.take(projected_);
    }

    // Once every row has come: the error the clause meets first, if any.
    void raise_error() const {
        if (projection_error_) std::rethrow_exception(projection_error_);
        if (where_error_) std::rethrow_exception(where_error_);
    }

  private:
    // What evaluate() gives, a node's field read with the key resolved once.
    Value item_value(size_t i, const ResultRow& row) const {
        if (fields_[i]) {
            const auto& variable = items_[i].expression.get_if<expr::PropertyAccess>()->variable;
            // The node binding comes first, as in evaluate().
            if (const NodeIndex* node = row.node_bindings.find(variable)) {
                return fields_[i]->read(*node);
            }
        }
        return executor_.evaluate(items_[i].expression, row);
    }

    const CypherExecutor& executor_;
    const std::vector<ProjectionItem>& items_;
    const ProjectionColumns columns_;
    // Per item: the reader of the field it reads of a node, if it reads one.
    std::vector<std::optional<NodeFieldReader>> fields_;
    std::optional<RowFilter> filter_;
    std::vector<Value> values_;
    std::vector<char> passed_;
    ResultRow projected_;
    RowSink& next_;
    std::exception_ptr projection_error_;
    std::exception_ptr where_error_;
};

// How many rows an ORDER BY at clauses[at] hands on to the SKIP and LIMIT
// after it; nullopt when there is no such ORDER BY, or it hands on all.
std::optional<size_t> rows_sorted_for(const CypherExecutor& executor,
                                      const std::vector<Clause>& clauses, size_t at) {
    if (at >= clauses.size() || clauses[at].kind != ClauseKind::OrderBy) return std::nullopt;
    return rows_wanted_after(executor, clauses, at + 1);
}

// ---- toward a LIMIT ----

// How many rows reaching clauses[next] the clauses from there on can show:
// when plain projections (RETURN, or WITH without a WHERE of its own; no
// DISTINCT, no aggregate; items that cannot fail) lead to SKIP and LIMIT,
// and the rows reaching them could fail nowhere on the way, the rows past
// SKIP + LIMIT would only be made to be cut. nullopt when every row is
// needed.
std::optional<size_t> rows_shown(const CypherExecutor& executor, const std::vector<Clause>& clauses,
                                 size_t next, bool rows_cannot_fail) {
    if (!rows_cannot_fail) return std::nullopt;
    while (next < clauses.size()) {
        const std::optional<Projection> projection = projection_of(clauses[next]);
        if (!projection) break;
        if (projection->distinct || projection->where) return std::nullopt;
        for (const ProjectionItem& item : projection->items) {
            if (contains_aggregate(item.expression) || !cannot_fail(executor, item.expression)) {
                return std::nullopt;
            }
        }
        ++next;
    }
    return rows_wanted_after(executor, clauses, next);
}

// Keeps the first `wanted` rows.
class FirstRows final : public RowSink {
  public:
    FirstRows(std::vector<ResultRow>& out, size_t wanted) : out_(out), wanted_(wanted) {}

    bool take(const ResultRow& row) override {
        if (out_.size() >= wanted_) return false;
        out_.push_back(row);
        return out_.size() < wanted_;
    }

  private:
    std::vector<ResultRow>& out_;
    const size_t wanted_;
};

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
    const MatchClause& match = clauses[at].as<MatchClause>();
    size_t next = at + 1;
    const Predicate* where = nullptr;
    if (next < clauses.size() && clauses[next].kind == ClauseKind::Where) {
        where = &clauses[next].as<Predicate>();
        ++next;
    }
    std::optional<RowFilter> filter;
    if (where) filter.emplace(executor, *where);
    RowFilter* const filtering = filter ? &*filter : nullptr;

    // The WITHs that make one row of each, and a RETURN that does before an
    // ORDER BY that a LIMIT cuts: each row goes through them as it is made.
    const size_t first_step = next;
    std::vector<Projection> steps;
    bool steps_filter = false;
    bool rows_cannot_fail = !where || cannot_fail(executor, *where);
    while (next < clauses.size()) {
        const std::optional<Projection> projection = projection_of(clauses[next]);
        if (!projection || !projects_each_row(*projection)) break;
        if (clauses[next].kind == ClauseKind::Return &&
            !rows_sorted_for(executor, clauses, next + 1)) {
            break;
        }
        steps.push_back(*projection);
        steps_filter = steps_filter || projection->where;
        rows_cannot_fail = rows_cannot_fail && cannot_fail(executor, *projection);
        ++next;
    }
    // The columns of the rows the steps hand on.
    auto columns = [&] {
        return steps.empty() ? std::move(rows.columns)
                             : projection_columns(steps.back().items).names;
    };
    // The MATCH's rows through the steps into `last`; then the first error
    // of the steps, in clause order (the MATCH and WHERE throw theirs).
    auto stream_into = [&](RowSink& last) {
        std::vector<std::unique_ptr<ProjectedRows>> chain(steps.size());
        RowSink* into = &last;
        for (size_t i = steps.size(); i-- > 0;) {
            chain[i] = std::make_unique<ProjectedRows>(executor, steps[i], *into);
            into = chain[i].get();
        }
        stream_match_rows(executor, match, rows.rows, gates, lookups, filtering, *into);
        for (const std::unique_ptr<ProjectedRows>& step : chain) step->raise_error();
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
        rows.columns = columns();
        rows.rows = std::move(first).rows();
        return next + 1;
    }
    const std::optional<size_t> wanted = rows_shown(executor, clauses, next, rows_cannot_fail);
    if (wanted || steps_filter) {
        ResultSet out;
        out.columns = columns();
        FirstRows first(out.rows, wanted.value_or(SIZE_MAX));
        stream_into(first);
        rows = std::move(out);
        return next;
    }
    // Every row is held whichever way: the steps run clause by clause.
    rows = match_rows(executor, match, std::move(rows), gates, lookups, filtering);
    return first_step;
}

}  // namespace tw::cypher
