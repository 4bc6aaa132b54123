#include "graph/cypher/execute/row_chain.h"

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "graph/cypher/execute/bound_variable_kinds.h"
#include "graph/cypher/execute/failure_free.h"
#include "graph/cypher/execute/null_variables.h"
#include "graph/cypher/execute/value_reader.h"
#include "graph/cypher/parse/aggregates.h"
#include "graph/cypher/parse/pattern_reads.h"
#include "graph/cypher/parse/variable_kinds.h"

namespace tw::cypher {

// One clause of a chain. `may_fail`: whether a row it has not seen yet
// could fail it.
class RowStage : public RowSink {
  public:
    RowStage(RowSink& next, bool may_fail) : next_(next), may_fail_(may_fail), onward_(*this) {}

    bool take(const ResultRow& row) final {
        if (error_ || (done_ && !may_fail_)) return false;
        try {
            make_rows(row);
        } catch (const Error&) {
            // The clauses after see no further row: this error comes before
            // theirs. Those before may still meet one that comes first.
            error_ = std::current_exception();
            return false;
        }
        return !done_ || may_fail_;
    }

    void raise_error() const {
        if (error_) std::rethrow_exception(error_);
    }
    bool may_fail() const noexcept { return may_fail_; }

  protected:
    // Makes the clause's rows of `row` and hands them on; once done(), only
    // what may fail is worked out.
    virtual void make_rows(const ResultRow& row) = 0;

    // False once the next clause wants no more rows.
    bool hand_on(const ResultRow& row) {
        if (!done_ && !next_.take(row)) done_ = true;
        return !done_;
    }
    bool done() const noexcept { return done_; }
    // Hands on what it takes, for the makers of rows that take a sink.
    RowSink& onward() noexcept { return onward_; }

  private:
    class Onward final : public RowSink {
      public:
        explicit Onward(RowStage& stage) : stage_(stage) {}
        bool take(const ResultRow& row) override { return stage_.hand_on(row); }

      private:
        RowStage& stage_;
    };

    RowSink& next_;
    const bool may_fail_;
    Onward onward_;
    bool done_ = false;
    std::exception_ptr error_;
};

namespace {

class WhereStage final : public RowStage {
  public:
    WhereStage(const CypherExecutor& executor, const Predicate& predicate, RowSink& next)
        : RowStage(next, !cannot_fail(executor, predicate)), filter_(executor, predicate) {}

  private:
    void make_rows(const ResultRow& row) override {
        if (filter_.keeps(row)) hand_on(row);
    }

    RowFilter filter_;
};

bool items_cannot_fail(const CypherExecutor& executor, const std::vector<ProjectionItem>& items) {
    for (const ProjectionItem& item : items) {
        if (!cannot_fail(executor, item.expression)) return false;
    }
    return true;
}

// A RETURN or WITH that makes one row of each (its WHERE is a stage of its
// own, after it: the clause projects every row before its WHERE tests one).
class ProjectionStage final : public RowStage {
  public:
    ProjectionStage(const CypherExecutor& executor, const std::vector<ProjectionItem>& items,
                    RowSink& next)
        : RowStage(next, !items_cannot_fail(executor, items)),
          items_(items),
          columns_(projection_columns(items)),
          values_(items.size()),
          passed_(items.size()) {
        readers_.reserve(items.size());
        for (const ProjectionItem& item : items) readers_.emplace_back(executor, item.expression);
    }

  private:
    void make_rows(const ResultRow& row) override {
        bool all_passed = true;
        for (size_t i = 0; i < items_.size(); ++i) {
            passed_[i] = passes_binding(columns_, i, row);
            if (!passed_[i]) {
                values_[i] = readers_[i].read(row);
                all_passed = false;
            }
        }
        if (done()) return;
        // Bindings passed on as they are add nothing: the row is its own
        // projection, and a copy of it per row would cost more than the rest.
        if (all_passed) {
            hand_on(row);
            return;
        }
        projected_ = row;
        give_item_values(projected_, columns_.names, passed_, values_);
        hand_on(projected_);
    }

    const std::vector<ProjectionItem>& items_;
    const ProjectionColumns columns_;
    // Per item: a node's field is read with its key resolved once.
    std::vector<ValueReader> readers_;
    std::vector<Value> values_;
    std::vector<char> passed_;
    ResultRow projected_;
};

class UnwindStage final : public RowStage {
  public:
    UnwindStage(const CypherExecutor& executor, const UnwindClause& unwind, RowSink& next)
        : RowStage(next, !cannot_fail(executor, unwind.expression)),
          executor_(executor),
          unwind_(unwind) {}

  private:
    void make_rows(const ResultRow& row) override {
        Value value = executor_.evaluate(unwind_.expression, row);
        if (!done()) unwind_value(unwind_, std::move(value), row, onward());
    }

    const CypherExecutor& executor_;
    const UnwindClause& unwind_;
};

// A MATCH or OPTIONAL MATCH. `kinds_checked`: the uses of its variables
// that a row may bind as another kind, each row then refused as the run
// refuses it before the clause (none when no row can).
class PatternStage final : public RowStage {
  public:
    PatternStage(const CypherExecutor& executor, const MatchClause& match, bool optional,
                 bool hold_nulls, std::vector<VariableUse> kinds_checked,
                 const TextMap<NodeGate>* gates, const RowLookups* lookups, bool few_wanted,
                 RowSink& next)
        : RowStage(next, !kinds_checked.empty()),
          match_(match),
          optional_(optional),
          hold_nulls_(hold_nulls),
          kinds_checked_(std::move(kinds_checked)),
          rows_(executor, match, gates, lookups, few_wanted) {}

  private:
    void make_rows(const ResultRow& row) override {
        if (auto fault = bound_kind_fault(kinds_checked_, row)) fail(*fault);
        if (done()) return;
        if (!optional_) {
            rows_.join(row, onward());
            return;
        }
        Counted counted(onward());
        rows_.join(row, counted);
        if (counted.rows > 0) return;
        // Nothing matched: the row goes on, its new names held as null when
        // a later pattern could otherwise bind them (optional_match).
        unmatched_ = row;
        if (hold_nulls_) hold_new_variables_as_null(unmatched_, match_);
        hand_on(unmatched_);
    }

    // Counts the rows it hands on.
    class Counted final : public RowSink {
      public:
        explicit Counted(RowSink& next) : next_(next) {}
        bool take(const ResultRow& row) override {
            ++rows;
            return next_.take(row);
        }
        size_t rows = 0;

      private:
        RowSink& next_;
    };

    const MatchClause& match_;
    const bool optional_;
    const bool hold_nulls_;
    const std::vector<VariableUse> kinds_checked_;
    MatchRows rows_;
    ResultRow unmatched_;
};

bool runs_as_match(const Clause& clause, size_t at) {
    return clause.kind == ClauseKind::Match ||
           (at == 0 && clause.kind == ClauseKind::OptionalMatch);
}

// The uses of `uses` that a row coming in may bind as another kind: one of
// `input` does, or a pattern before in the chain (`bound`) may have.
std::vector<VariableUse> uses_to_check(std::span<const VariableUse> uses,
                                       std::span<const VariableUse> bound,
                                       const std::vector<ResultRow>& input) {
    bool clash = false;
    for (const VariableUse& use : uses) {
        for (const VariableUse& earlier : bound) {
            clash = clash || (earlier.name == use.name &&
                              bound_reuse_fault(use.name, earlier.kind, use.kind).has_value());
        }
    }
    for (size_t r = 0; r < input.size() && !clash; ++r) {
        clash = bound_kind_fault(uses, input[r]).has_value();
    }
    if (!clash) return {};
    return {uses.begin(), uses.end()};
}

}  // namespace

bool makes_rows_of_each_row(const Clause& clause) {
    switch (clause.kind) {
        case ClauseKind::Match:
        case ClauseKind::OptionalMatch:
            return matches_without_shortest_path(clause.as<MatchClause>());
        case ClauseKind::Where:
        case ClauseKind::Unwind:
            return true;
        case ClauseKind::Return:
        case ClauseKind::With: {
            const std::optional<Projection> projection = projection_of(clause);
            if (projection->distinct) return false;
            for (const ProjectionItem& item : projection->items) {
                if (contains_aggregate(item.expression)) return false;
            }
            return true;
        }
        default:
            return false;
    }
}

RowChain::RowChain(const CypherExecutor& executor, const std::vector<Clause>& clauses, size_t first,
                   size_t end, const std::vector<ResultRow>& input, const TextMap<NodeGate>* gates,
                   const RowLookups* lookups, RowSink& last, bool last_cuts, bool input_checked)
    : input_(input), last_(last) {
    // The variables the patterns before each clause bind, in clause order.
    std::vector<std::vector<VariableUse>> bound_before(end - first);
    std::vector<VariableUse> bound;
    for (size_t at = first; at < end; ++at) {
        bound_before[at - first] = bound;
        const std::vector<VariableUse> uses = variable_uses(clauses[at]);
        bound.insert(bound.end(), uses.begin(), uses.end());
    }
    // Made from the last clause back, each handing on to the one after it.
    // A cut reaches back to the first clause that may still fail.
    std::vector<std::unique_ptr<RowStage>> reversed;
    RowSink* next = &last;
    bool cut_reaches = last_cuts;
    const auto add = [&](std::unique_ptr<RowStage> stage) {
        next = stage.get();
        cut_reaches = cut_reaches && !stage->may_fail();
        reversed.push_back(std::move(stage));
    };
    for (size_t at = end; at-- > first;) {
        const Clause& clause = clauses[at];
        if (clause.kind == ClauseKind::Match || clause.kind == ClauseKind::OptionalMatch) {
            const std::vector<VariableUse> uses = variable_uses(clause);
            std::vector<VariableUse> checked;
            if (at != first || !input_checked) {
                checked = uses_to_check(uses, bound_before[at - first], input);
            }
            const bool optional = !runs_as_match(clause, at);
            const bool hold_nulls =
                optional && any_reads_patterns(std::span<const Clause>(clauses).subspan(at + 1));
            add(std::make_unique<PatternStage>(
                executor, clause.as<MatchClause>(), optional, hold_nulls, std::move(checked),
                at == first ? gates : nullptr, at == first ? lookups : nullptr, cut_reaches,
                *next));
        } else if (clause.kind == ClauseKind::Where) {
            add(std::make_unique<WhereStage>(executor, clause.as<Predicate>(), *next));
        } else if (clause.kind == ClauseKind::Unwind) {
            add(std::make_unique<UnwindStage>(executor, clause.as<UnwindClause>(), *next));
        } else {
            const std::optional<Projection> projection = projection_of(clause);
            if (projection->where) {
                add(std::make_unique<WhereStage>(executor, *projection->where, *next));
            }
            add(std::make_unique<ProjectionStage>(executor, projection->items, *next));
        }
    }
    stages_.assign(std::make_move_iterator(reversed.rbegin()),
                   std::make_move_iterator(reversed.rend()));
}

RowChain::~RowChain() = default;

RowSink& RowChain::head() noexcept {
    if (stages_.empty()) return last_;
    return *stages_.front();
}

void RowChain::raise_error() const {
    for (const std::unique_ptr<RowStage>& stage : stages_) stage->raise_error();
}

void RowChain::run() {
    RowSink& in = head();
    for (const ResultRow& row : input_) {
        poll_cancellation();
        if (!in.take(row)) break;
    }
    raise_error();
}

bool RowChain::cannot_fail() const {
    for (const std::unique_ptr<RowStage>& stage : stages_) {
        if (stage->may_fail()) return false;
    }
    return true;
}

}  // namespace tw::cypher
