// The conditions on one key, prepared for testing many values: a numeric
// range and a text equality are tested inline on the values of their own
// kinds; everything else goes through FilterCondition::matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/query/filter_types.h"

namespace tw {

class KeyTest {
  public:
    // `conditions` must outlive the test.
    explicit KeyTest(const std::vector<FilterCondition>& conditions);

    // Whether every condition holds; an Absent value (the node lacks the
    // key) passes only IsNull tests.
    [[gnu::always_inline]] bool passes(const Value& v) const noexcept {
        // The common column scan first: integers against integer bounds.
        if (integer_range_ && v.kind() == ValueKind::Int64) return in_integer_range(v.as_int64());
        if (v.is_absent()) return absent_passes_;
        switch (fast_) {
            case Fast::Numeric:
                switch (v.kind()) {
                    case ValueKind::Int64:
                        return integer_bounds_ ? in_integer_range(v.as_int64())
                                               : in_double_range(static_cast<double>(v.as_int64()));
                    case ValueKind::UniqueId:
                        return integer_bounds_
                                   ? in_integer_range(v.as_unique_id())
                                   : in_double_range(static_cast<double>(v.as_unique_id()));
                    case ValueKind::Float64:
                        return in_double_range(v.as_float64());
                    default:
                        break;
                }
                break;
            case Fast::Text:
                return v.kind() == ValueKind::String && v.as_string() == text_;
            case Fast::None:
                break;
        }
        return passes_in_general(v);
    }
    bool absent_passes() const noexcept { return absent_passes_; }
    // The bounds that passes() tests an Int64 value against when it tests
    // it by them alone: an Int64 i passes exactly when low <= i <= high.
    struct IntegerRange {
        int64_t low;
        int64_t high;
    };
    std::optional<IntegerRange> integer_range() const noexcept {
        if (!integer_range_) return std::nullopt;
        return IntegerRange{low_, high_};
    }

  private:
    enum class Fast : uint8_t { None, Numeric, Text };

    bool prepare_numeric_range();
    bool passes_in_general(const Value& v) const noexcept;
    bool in_integer_range(int64_t i) const noexcept { return (low_ <= i) & (i <= high_); }
    bool in_double_range(double d) const noexcept {
        return (low_inclusive_ ? d >= low_d_ : d > low_d_) &
               (high_inclusive_ ? d <= high_d_ : d < high_d_);
    }

    const std::vector<FilterCondition>* conditions_;
    bool absent_passes_;
    Fast fast_ = Fast::None;
    // Numeric: integers are compared exactly with integer operands, every
    // other pair as doubles (as compare_values does).
    bool integer_bounds_ = true;
    bool integer_range_ = false;  // Numeric with integer bounds
    bool low_inclusive_ = true;
    bool high_inclusive_ = true;
    int64_t low_ = INT64_MIN;
    int64_t high_ = INT64_MAX;
    double low_d_;
    double high_d_;
    std::string_view text_;
};

}  // namespace tw
