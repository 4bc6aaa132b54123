// Clauses that make their rows of each row they are handed, on its own and
// in order (MATCH and OPTIONAL MATCH without shortestPath, WHERE, UNWIND,
// RETURN and WITH without DISTINCT or aggregates), run as a chain: each
// hands the rows it makes to the next as they are made, so that none is
// held between them. The chain gives the rows, order and errors of running
// the clauses one after the other: each clause sees the rows it would see
// there, in that order; an error is kept until every row has come, and the
// one of the earliest clause is raised (that run would meet it first,
// whichever row it came on). Once the clause after the chain wants no more
// rows, each clause stops the ones before it only as far back as the first
// that could still fail on a later row: that one goes on reading every row,
// handing none on.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "graph/cypher/execute/clauses.h"

namespace tw::cypher {

class RowStage;

// Whether the clause can be one of a chain's (an OPTIONAL MATCH as the
// first clause of a query runs as the MATCH it then is).
bool makes_rows_of_each_row(const Clause& clause);

class RowChain {
  public:
    // The clauses from clauses[first] up to clauses[end], each one that
    // makes_rows_of_each_row (none: the rows go straight to `last`), handing
    // their rows to `last`, which may want no more after a few when
    // `last_cuts`. `input` are the rows that will come in, or rows that bind
    // what they bind, which the run has checked against the first clause
    // when `input_checked`; `gates` and `lookups` narrow the candidates of a
    // MATCH there.
    RowChain(const CypherExecutor& executor, const std::vector<Clause>& clauses, size_t first,
             size_t end, const std::vector<ResultRow>& input, const TextMap<NodeGate>* gates,
             const RowLookups* lookups, RowSink& last, bool last_cuts, bool input_checked = true);
    ~RowChain();
    RowChain(const RowChain&) = delete;
    RowChain& operator=(const RowChain&) = delete;

    // Where the rows go in, one at a time, while they are wanted.
    RowSink& head() noexcept;
    // Once every row has come: raises the error of the earliest clause that
    // met one.
    void raise_error() const;
    // Hands `input` in, then raises the first error.
    void run();
    // Whether no clause could fail on any row: the rows in then stop as
    // soon as `last` wants no more.
    bool cannot_fail() const;

  private:
    const std::vector<ResultRow>& input_;
    RowSink& last_;
    std::vector<std::unique_ptr<RowStage>> stages_;  // in clause order
};

}  // namespace tw::cypher
