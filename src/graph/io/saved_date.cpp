#include "graph/io/saved_date.h"

#include "datatypes/dates.h"
#include "datatypes/errors.h"

namespace tw {
namespace {

[[noreturn]] void refuse(const char* message) {
    throw io_error(message);
}

class DateScanner {
  public:
    explicit DateScanner(std::string_view text) : text_(text) {}

    // One or more digits (at most `max_digits` when given). The value stops
    // growing past `limit`, so a year of any length cannot overflow; such a
    // year is out of range anyway.
    int64_t number(size_t max_digits, int64_t limit) {
        if (pos_ == text_.size()) refuse("premature end of input");
        const size_t start = pos_;
        int64_t value = 0;
        while (pos_ < text_.size() && pos_ - start < max_digits && is_digit(text_[pos_])) {
            value = std::min<int64_t>(value * 10 + (text_[pos_] - '0'), limit);
            ++pos_;
        }
        if (pos_ == start) refuse("input contains invalid characters");
        return value;
    }
    void dash() {
        if (pos_ == text_.size()) refuse("premature end of input");
        if (text_[pos_++] != '-') refuse("input contains invalid characters");
    }
    // A leading sign; +1 when there is none.
    int sign() {
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            return text_[pos_++] == '-' ? -1 : 1;
        }
        return 1;
    }
    bool at_end() const { return pos_ == text_.size(); }

  private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

int32_t parse_saved_date(std::string_view text) {
    // Beyond every year an int32 day count reaches.
    constexpr int64_t kYearLimit = 100'000'000;
    DateScanner scan(text);
    const int sign = scan.sign();
    const int64_t year = sign * scan.number(SIZE_MAX, kYearLimit);
    scan.dash();
    const int64_t month = scan.number(2, 99);
    scan.dash();
    const int64_t day = scan.number(2, 99);
    if (!scan.at_end()) refuse("trailing input");
    if (year <= -kYearLimit || year >= kYearLimit || month < 1 || month > 12 || day < 1 ||
        day > 31) {
        refuse("input is out of range");
    }
    const auto days =
        days_from_civil_full_range(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    if (!days) {
        // The fields are each in range: either the month has no such day or
        // the year lies beyond what a date can hold.
        if (days_from_civil_full_range(year, static_cast<unsigned>(month), 1)) {
            refuse("no possible date and time matching input");
        }
        refuse("input is out of range");
    }
    return *days;
}

}  // namespace tw
