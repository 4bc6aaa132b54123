// ORDER BY, SKIP and LIMIT. ORDER BY evaluates its keys once per row and
// sorts row positions with a stable merge sort in compare_for_sort order,
// which ranks values of different kinds too; a key that fails to compute
// fails the clause. When a LIMIT follows, only the
// rows it can keep are sorted, in the same order the whole sort would give
// them; rows handed on one at a time are held only while they can still be
// among those.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <numeric>
#include <span>
#include <vector>

#include "datatypes/cancellation.h"
#include "datatypes/errors.h"
#include "datatypes/value_compare.h"
#include "graph/cypher/execute/clauses.h"
#include "graph/cypher/execute/row_order.h"
#include "graph/query/stable_merge_sort.h"

namespace tw::cypher {
namespace {

// One key per item per row, row after row.
std::vector<Value> evaluate_sort_keys(const CypherExecutor& executor,
                                      const std::vector<OrderItem>& items,
                                      const std::vector<ResultRow>& rows) {
    std::vector<Value> keys;
    keys.reserve(rows.size() * items.size());
    for (const ResultRow& row : rows) {
        poll_cancellation();
        for (const OrderItem& item : items) keys.push_back(executor.evaluate(item.expression, row));
    }
    return keys;
}

// SKIP and LIMIT take a non-negative Int64 computed without a row.
size_t row_count_of(const CypherExecutor& executor, const Expression& expression,
                    const char* clause) {
    const Value value = executor.evaluate(expression, ResultRow{});
    if (value.kind() != ValueKind::Int64 || value.as_int64() < 0) {
        fail(std::string(clause) + " requires a non-negative integer");
    }
    return static_cast<size_t>(value.as_int64());
}

// The count, or nullopt when it fails: the clause itself reports that.
std::optional<size_t> try_row_count(const CypherExecutor& executor, const Clause& clause) {
    try {
        return row_count_of(executor, clause.as<Expression>(),
                            clause.kind == ClauseKind::Skip ? "SKIP" : "LIMIT");
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Puts rows[order[i]] at i for every i, `order` holding each position once,
// by following its cycles: each row moves once, within the one row array
// (a second one for millions of rows is that much memory to fault in and to
// give back, also when Ctrl-C stops the sort). `order` is used up.
void put_in_order(std::vector<ResultRow>& rows, std::vector<uint32_t>& order) {
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        ResultRow held = std::move(rows[start]);
        size_t at = start;
        while (order[at] != start) {
            poll_cancellation();
            const size_t from = order[at];
            rows[at] = std::move(rows[from]);
            order[at] = static_cast<uint32_t>(at);
            at = from;
        }
        rows[at] = std::move(held);
        order[at] = static_cast<uint32_t>(at);
    }
}

}  // namespace

bool OrderByLess::operator()(uint32_t a, uint32_t b) const {
    const size_t width = items_.size();
    for (size_t k = 0; k < width; ++k) {
        const Ordering order = compare_for_sort(keys_[a * width + k], keys_[b * width + k]);
        if (order == Ordering::Less) return items_[k].ascending;
        if (order == Ordering::Greater) return !items_[k].ascending;
    }
    return false;
}

std::vector<uint32_t> all_in_order(size_t count, const OrderByLess& less) {
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    stable_merge_sort(std::span<uint32_t>(order), less);
    return order;
}

ResultSet order_rows(const CypherExecutor& executor, const Clause& clause, ResultSet input,
                     std::optional<size_t> rows_wanted) {
    const auto& items = clause.as<std::vector<OrderItem>>();
    const size_t count = input.rows.size();
    const std::vector<Value> keys = evaluate_sort_keys(executor, items, input.rows);
    const OrderByLess less(items, keys);
    std::vector<uint32_t> order = rows_wanted && *rows_wanted < count
                                      ? first_in_order(count, *rows_wanted, less)
                                      : all_in_order(count, less);
    if (order.size() == count) {
        put_in_order(input.rows, order);
        return input;
    }
    std::vector<ResultRow> sorted;
    sorted.reserve(order.size());
    for_each_index_counted(order.size(), [&](uint64_t i) {
        sorted.push_back(std::move(input.rows[order[i]]));
        return true;
    });
    input.rows = std::move(sorted);
    return input;
}

FirstRowsInOrder::FirstRowsInOrder(const CypherExecutor& executor, const Clause& order_by,
                                   size_t rows_wanted)
    : executor_(executor),
      items_(order_by.as<std::vector<OrderItem>>()),
      // Row positions are 32 bits wide, as in order_rows: no more rows than
      // that can come, and wanting more keeps them all alike.
      first_(std::min<size_t>(rows_wanted, UINT32_MAX), OrderByLess(items_, keys_)) {}

bool FirstRowsInOrder::take(const ResultRow& row) {
    if (key_error_) return true;
    // The row goes into a free slot, or a new one: its keys first, for the
    // order to compare; a row that is no candidate leaves the slot free.
    const size_t width = items_.size();
    const bool reused = !free_slots_.empty();
    const size_t slot = reused ? free_slots_.back() : rows_.size();
    if (!reused) keys_.resize((slot + 1) * width);
    try {
        for (size_t k = 0; k < width; ++k) {
            keys_[slot * width + k] = executor_.evaluate(items_[k].expression, row);
        }
    } catch (const Error&) {
        // Raised once every row has come: an error of the clauses before
        // on a later row comes first, as in the clause by clause run.
        key_error_ = std::current_exception();
        return true;
    }
    if (!first_.offer(static_cast<uint32_t>(slot))) {
        if (!reused) keys_.resize(slot * width);
        return true;
    }
    if (reused) {
        // Assigned over the row a cut dropped there: its room is reused.
        rows_[slot] = row;
        free_slots_.pop_back();
    } else {
        rows_.push_back(row);
    }
    if (free_slots_.empty() && rows_.size() >= 2 * first_.candidates().size() + kSpareSlots) {
        find_free_slots();
    }
    return true;
}

void FirstRowsInOrder::find_free_slots() {
    std::vector<bool> held(rows_.size(), false);
    for (uint32_t slot : first_.candidates()) held[slot] = true;
    for (size_t slot = rows_.size(); slot-- > 0;) {
        if (!held[slot]) free_slots_.push_back(static_cast<uint32_t>(slot));
    }
}

std::vector<ResultRow> FirstRowsInOrder::rows() && {
    if (key_error_) std::rethrow_exception(key_error_);
    std::vector<ResultRow> out;
    const std::vector<uint32_t> order = std::move(first_).take();
    out.reserve(order.size());
    for (uint32_t slot : order) out.push_back(std::move(rows_[slot]));
    return out;
}

std::optional<size_t> rows_wanted_after(const CypherExecutor& executor,
                                        const std::vector<Clause>& clauses, size_t next) {
    size_t skipped = 0;
    if (next < clauses.size() && clauses[next].kind == ClauseKind::Skip) {
        const auto skip = try_row_count(executor, clauses[next]);
        if (!skip) return std::nullopt;
        skipped = *skip;
        ++next;
    }
    if (next >= clauses.size() || clauses[next].kind != ClauseKind::Limit) return std::nullopt;
    const auto limit = try_row_count(executor, clauses[next]);
    if (!limit || *limit > SIZE_MAX - skipped) return std::nullopt;
    return skipped + *limit;
}

ResultSet run_order_by(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    return order_rows(executor, clause, std::move(input), std::nullopt);
}

ResultSet run_skip(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const size_t skip = row_count_of(executor, clause.as<Expression>(), "SKIP");
    std::vector<ResultRow>& rows = input.rows;
    rows.erase(rows.begin(),
               rows.begin() + static_cast<std::ptrdiff_t>(std::min(skip, rows.size())));
    return input;
}

ResultSet run_limit(const CypherExecutor& executor, const Clause& clause, ResultSet input) {
    const size_t limit = row_count_of(executor, clause.as<Expression>(), "LIMIT");
    if (input.rows.size() > limit) input.rows.resize(limit);
    return input;
}

}  // namespace tw::cypher
