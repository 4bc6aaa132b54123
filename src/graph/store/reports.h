// Operation reports: what a load, update or calculation did, and the bounded
// history a graph object keeps of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

using Timestamp = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

Timestamp utc_now() noexcept;
// RFC 3339 in UTC: "2024-03-05T14:07:09.123456700+00:00"; the fraction has
// 3, 6 or 9 digits, the fewest that show it exactly, and is left out at 0.
std::string format_timestamp(Timestamp t);

// What every report holds besides its counts. `with_errors` ends a chain
// that builds a `Report`.
template <class Report>
struct ReportHeading {
    std::string operation;
    Timestamp timestamp = utc_now();
    double processing_time_ms = 0.0;
    std::vector<std::string> errors;

    Report&& with_errors(std::vector<std::string> errs) && {
        errors = std::move(errs);
        return std::move(static_cast<Report&>(*this));
    }
};

struct NodeOperationReport : ReportHeading<NodeOperationReport> {
    uint64_t nodes_created = 0;
    uint64_t nodes_updated = 0;
    uint64_t nodes_skipped = 0;
};

struct ConnectionOperationReport : ReportHeading<ConnectionOperationReport> {
    uint64_t connections_created = 0;
    uint64_t connections_skipped = 0;
    uint64_t property_fields_tracked = 0;

    static ConnectionOperationReport make(std::string operation, uint64_t created, uint64_t skipped,
                                          uint64_t tracked, double ms);
};

struct CalculationOperationReport : ReportHeading<CalculationOperationReport> {
    std::string expression;
    uint64_t nodes_processed = 0;
    uint64_t nodes_updated = 0;
    uint64_t nodes_with_errors = 0;
    bool is_aggregation = false;

    static CalculationOperationReport make(std::string operation, std::string expression,
                                           uint64_t processed, uint64_t updated,
                                           uint64_t with_errors, double ms, bool is_aggregation);
};

using OperationReport =
    std::variant<NodeOperationReport, ConnectionOperationReport, CalculationOperationReport>;

class OperationReports {
  public:
    static constexpr size_t kCapacity = 10;

    // Returns the new operation index.
    uint64_t add_report(OperationReport report);

    const std::deque<OperationReport>& reports() const noexcept { return reports_; }
    uint64_t operation_index() const noexcept { return operation_index_; }

  private:
    std::deque<OperationReport> reports_;
    uint64_t operation_index_ = 0;
};

// Milliseconds elapsed on the monotonic clock, for processing times.
class Stopwatch {
  public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double elapsed_ms() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
            .count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tw
