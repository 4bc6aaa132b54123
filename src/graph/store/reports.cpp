/*
 * Gives reports their UTC timestamps and text form, builds connection and calculation reports from
 * their counts, and keeps the report history. format_timestamp splits a nanosecond stamp into
 * calendar day, time of day and fraction, and prints each part. add_report numbers every report it
 * receives and keeps only the newest kCapacity of them.
 */
#include "graph/store/reports.h"

#include <cstdio>

namespace tw {

// The cast makes the result a Timestamp at nanosecond precision, whatever period the system clock
// has.
Timestamp utc_now() noexcept {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::string format_timestamp(Timestamp t) {
    using namespace std::chrono;
    // floor, not a plain cast, rounds toward the past, so a stamp before the epoch still gets its
    // own day and since_midnight stays between zero and one day.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const auto since_midnight = t - day;
    const auto secs = floor<seconds>(since_midnight);
    const long long nanos = (since_midnight - secs).count();
    const hh_mm_ss<seconds> hms{secs};

    char buffer[64];
    int n =
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02lld", int(ymd.year()),
                      unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                      int(hms.minutes().count()), static_cast<long long>(hms.seconds().count()));
    std::string text(buffer, static_cast<size_t>(n));
    if (nanos != 0) {
        // Fewest exact digits: 123000000 ns prints ".123", 123456000 prints ".123456", and
        // 123456700 prints ".123456700".
        if (nanos % 1000000 == 0) {
            n = std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1000000);
        } else if (nanos % 1000 == 0) {
            n = std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1000);
        } else {
            n = std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    // The offset is always written as +00:00, never as Z.
    text += "+00:00";
    return text;
}

ConnectionOperationReport ConnectionOperationReport::make(std::string operation, uint64_t created,
                                                          uint64_t skipped, uint64_t tracked,
                                                          double ms) {
    ConnectionOperationReport r;
    r.operation = std::move(operation);
    r.connections_created = created;
    r.connections_skipped = skipped;
    r.property_fields_tracked = tracked;
    r.processing_time_ms = ms;
    return r;
}

CalculationOperationReport CalculationOperationReport::make(std::string operation,
                                                            std::string expression,
                                                            uint64_t processed, uint64_t updated,
                                                            uint64_t with_errors, double ms,
                                                            bool is_aggregation) {
    CalculationOperationReport r;
    r.operation = std::move(operation);
    r.expression = std::move(expression);
    r.nodes_processed = processed;
    r.nodes_updated = updated;
    r.nodes_with_errors = with_errors;
    r.processing_time_ms = ms;
    r.is_aggregation = is_aggregation;
    return r;
}

uint64_t OperationReports::add_report(OperationReport report) {
    // The index counts up before the push, so the first report gets 1. It goes on counting after
    // old reports are dropped: after 12 adds the history holds reports 3 to 12.
    ++operation_index_;
    reports_.push_back(std::move(report));
    // One add can push the size at most one over kCapacity, so one pop is enough to keep it at 10.
    if (reports_.size() > kCapacity) reports_.pop_front();
    return operation_index_;
}

}  // namespace tw
