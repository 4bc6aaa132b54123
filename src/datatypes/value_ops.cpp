// Comparisons, text forms, arithmetic and literal parsing over `Value`.
#include "datatypes/value_ops.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "datatypes/dates.h"

namespace tw {

namespace {

// ---------------------------------------------------------------------------
// Kinds and numbers

// The Absent marker behaves like Null wherever it might show up.
inline ValueKind kind_of(const Value& v) noexcept {
    // Folding Absent into Null lets every switch over kind_of handle one missing-value case. Code
    // that reads v.kind() directly, such as value_key_text, still sees Absent.
    return v.kind() == ValueKind::Absent ? ValueKind::Null : v.kind();
}

inline bool is_integer_kind(ValueKind k) noexcept {
    return k == ValueKind::UniqueId || k == ValueKind::Int64;
}

// Boolean is not a number here, so a Boolean never enters the numeric paths of equality, order or
// arithmetic.
inline bool is_number_kind(ValueKind k) noexcept {
    return is_integer_kind(k) || k == ValueKind::Float64;
}

// UniqueId or Int64 as an exact signed integer (a uint32 always fits).
inline int64_t integer_of(const Value& v) noexcept {
    // Every kind other than UniqueId goes to as_int64, so the caller checks is_integer_kind first.
    return v.kind() == ValueKind::UniqueId ? static_cast<int64_t>(v.as_unique_id()) : v.as_int64();
}

// A number as a double: an integer goes to the nearest double.
inline double double_of(const Value& v) noexcept {
    // Every kind other than UniqueId and Int64 goes to as_float64, so callers check is_number_kind
    // first. An Int64 past 2^53 can round, e.g. 2^53 + 1 becomes 2^53.
    switch (v.kind()) {
        case ValueKind::UniqueId:
            return static_cast<double>(v.as_unique_id());
        case ValueKind::Int64:
            return static_cast<double>(v.as_int64());
        default:
            return v.as_float64();
    }
}

// Only operator< is used, so a NaN against anything gives Equal; this is why callers screen out
// NaN before ordering doubles.
template <typename T>
inline Ordering order_of(const T& a, const T& b) noexcept {
    if (a < b) return Ordering::Less;
    if (b < a) return Ordering::Greater;
    return Ordering::Equal;
}

// ---------------------------------------------------------------------------
// Floats as text

// The shortest decimal digits that read back as |x| (finite, non-zero), with
// the decimal exponent of the first digit: x = d.ddd * 10^exp10.
struct ShortestDigits {
    // Holds only the digits, with no sign, point or terminating NUL. A shortest round-trip double
    // has at most 17 significant digits, well within 32.
    char digits[32];
    int count = 0;
    // The power of ten of the first digit, e.g. 3 for 1234.5.
    int exp10 = 0;
};

ShortestDigits shortest_digits(double x) noexcept {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    ShortestDigits d;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p != '.') d.digits[d.count++] = *p;
    }
    // p points at 'e'; the exponent has an explicit sign.
    ++p;
    bool neg = *p == '-';
    ++p;
    int e = 0;
    // from_chars stops at res.ptr, and a zero-padded exponent such as "03" reads as 3.
    std::from_chars(p, res.ptr, e);
    d.exp10 = neg ? -e : e;
    return d;
}

// Positional text of the digits, without sign; ".frac" only when the value
// has a fractional part.
void append_positional(std::string& out, const ShortestDigits& d) {
    // Non-negative exponent: the first exp10 + 1 digits form the integer part, padded with zeros
    // when there are fewer digits. So digits "12" with exp10 4 give "12000", and "12345" with
    // exp10 3 gives "1234.5".
    if (d.exp10 >= 0) {
        int int_len = d.exp10 + 1;
        if (d.count <= int_len) {
            out.append(d.digits, d.count);
            out.append(static_cast<size_t>(int_len - d.count), '0');
        } else {
            out.append(d.digits, int_len);
            out.push_back('.');
            out.append(d.digits + int_len, d.count - int_len);
        }
    } else {
        // Negative exponent: -exp10 - 1 zeros sit between the point and the digits, so "25" with
        // exp10 -3 gives "0.0025".
        out.append("0.");
        out.append(static_cast<size_t>(-d.exp10 - 1), '0');
        out.append(d.digits, d.count);
    }
}

// NaN and the infinities; false for finite values.
bool append_non_finite(std::string& out, double x) {
    // The debug, plain and display forms all use these spellings, and the sign of a NaN is never
    // shown.
    if (std::isnan(x)) {
        out.append("NaN");
        return true;
    }
    if (std::isinf(x)) {
        out.append(x < 0 ? "-inf" : "inf");
        return true;
    }
    return false;
}

// The Float64 payload text of debug_text.
void append_float_debug(std::string& out, double x) {
    // Zero is handled on its own because shortest_digits needs a non-zero value. signbit makes
    // -0.0 print as "-0.0".
    if (append_non_finite(out, x)) return;
    if (std::signbit(x)) out.push_back('-');
    if (x == 0.0) {
        out.append("0.0");
        return;
    }
    const double ax = std::fabs(x);
    ShortestDigits d = shortest_digits(x);
    // Magnitudes of 1e16 and above, or below 1e-4, use a mantissa and a bare exponent with no '+'
    // and no padding. So 1.5e20 prints "1.5e20" and 0.00001 prints "1e-5"; a single digit gets no
    // point.
    if (ax >= 1e16 || ax < 1e-4) {
        out.push_back(d.digits[0]);
        if (d.count > 1) {
            out.push_back('.');
            out.append(d.digits + 1, d.count - 1);
        }
        out.push_back('e');
        char buf[16];
        auto res = std::to_chars(buf, buf + sizeof buf, d.exp10);
        out.append(buf, res.ptr);
    } else {
        size_t start = out.size();
        append_positional(out, d);
        // Positional text keeps a ".0" on whole values, so 100 gives "100.0". The search starts at
        // start, so text already in out, such as a "Float64(" prefix, is not examined.
        if (out.find('.', start) == std::string::npos) out.append(".0");
    }
}

// Positional shortest text without a fraction for whole values ("1", "-0").
void append_float_plain(std::string& out, double x) {
    // Like the debug form, but it never uses an exponent and writes whole values bare, e.g. 2.0 as
    // "2" and 1e20 as "100000000000000000000".
    if (append_non_finite(out, x)) return;
    if (std::signbit(x)) out.push_back('-');
    if (x == 0.0) {
        out.push_back('0');
        return;
    }
    append_positional(out, shortest_digits(x));
}

// The Float64 text of value_to_string.
void append_float_to_string(std::string& out, double x) {
    if (append_non_finite(out, x)) return;
    // NaN and the infinities are already handled, so a zero fraction here means a finite whole
    // value, including -0.0.
    if (x - std::trunc(x) == 0.0) {
        // Whole: the exact integer digits and ".0".
        char buf[400];
        // Fixed form with one decimal writes the exact binary integer value, which for very large
        // doubles can differ from the shortest digits. The largest finite double has 309 integer
        // digits, so 400 bytes hold the sign, the digits and ".0".
        auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1);
        out.append(buf, res.ptr);
        return;
    }
    // Values with a fraction use the shortest digits, e.g. 0.1 + 0.2 as "0.30000000000000004".
    append_float_plain(out, x);
}

// ---------------------------------------------------------------------------
// Debug text of strings

// Code points that debug text writes as \u{...}: the Unicode general
// categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs other than U+0020, as
// inclusive ranges in ascending order. Generated from the Unicode 14.0
// character database.
struct CodeRange {
    uint32_t first;
    uint32_t last;
};

// Each entry must keep first <= last and start above the previous entry's last; otherwise the
// binary search in is_printable misses code points.
constexpr CodeRange kNonPrintable[] = {
    {0x0, 0x1F},         {0x7F, 0xA0},       {0xAD, 0xAD},       {0x378, 0x379},
    {0x380, 0x383},      {0x38B, 0x38B},     {0x38D, 0x38D},     {0x3A2, 0x3A2},
    {0x530, 0x530},      {0x557, 0x558},     {0x58B, 0x58C},     {0x590, 0x590},
    {0x5C8, 0x5CF},      {0x5EB, 0x5EE},     {0x5F5, 0x605},     {0x61C, 0x61C},
    {0x6DD, 0x6DD},      {0x70E, 0x70F},     {0x74B, 0x74C},     {0x7B2, 0x7BF},
    {0x7FB, 0x7FC},      {0x82E, 0x82F},     {0x83F, 0x83F},     {0x85C, 0x85D},
    {0x85F, 0x85F},      {0x86B, 0x86F},     {0x88F, 0x897},     {0x8E2, 0x8E2},
    {0x984, 0x984},      {0x98D, 0x98E},     {0x991, 0x992},     {0x9A9, 0x9A9},
    {0x9B1, 0x9B1},      {0x9B3, 0x9B5},     {0x9BA, 0x9BB},     {0x9C5, 0x9C6},
    {0x9C9, 0x9CA},      {0x9CF, 0x9D6},     {0x9D8, 0x9DB},     {0x9DE, 0x9DE},
    {0x9E4, 0x9E5},      {0x9FF, 0xA00},     {0xA04, 0xA04},     {0xA0B, 0xA0E},
    {0xA11, 0xA12},      {0xA29, 0xA29},     {0xA31, 0xA31},     {0xA34, 0xA34},
    {0xA37, 0xA37},      {0xA3A, 0xA3B},     {0xA3D, 0xA3D},     {0xA43, 0xA46},
    {0xA49, 0xA4A},      {0xA4E, 0xA50},     {0xA52, 0xA58},     {0xA5D, 0xA5D},
    {0xA5F, 0xA65},      {0xA77, 0xA80},     {0xA84, 0xA84},     {0xA8E, 0xA8E},
    {0xA92, 0xA92},      {0xAA9, 0xAA9},     {0xAB1, 0xAB1},     {0xAB4, 0xAB4},
    {0xABA, 0xABB},      {0xAC6, 0xAC6},     {0xACA, 0xACA},     {0xACE, 0xACF},
    {0xAD1, 0xADF},      {0xAE4, 0xAE5},     {0xAF2, 0xAF8},     {0xB00, 0xB00},
    {0xB04, 0xB04},      {0xB0D, 0xB0E},     {0xB11, 0xB12},     {0xB29, 0xB29},
    {0xB31, 0xB31},      {0xB34, 0xB34},     {0xB3A, 0xB3B},     {0xB45, 0xB46},
    {0xB49, 0xB4A},      {0xB4E, 0xB54},     {0xB58, 0xB5B},     {0xB5E, 0xB5E},
    {0xB64, 0xB65},      {0xB78, 0xB81},     {0xB84, 0xB84},     {0xB8B, 0xB8D},
    {0xB91, 0xB91},      {0xB96, 0xB98},     {0xB9B, 0xB9B},     {0xB9D, 0xB9D},
    {0xBA0, 0xBA2},      {0xBA5, 0xBA7},     {0xBAB, 0xBAD},     {0xBBA, 0xBBD},
    {0xBC3, 0xBC5},      {0xBC9, 0xBC9},     {0xBCE, 0xBCF},     {0xBD1, 0xBD6},
    {0xBD8, 0xBE5},      {0xBFB, 0xBFF},     {0xC0D, 0xC0D},     {0xC11, 0xC11},
    {0xC29, 0xC29},      {0xC3A, 0xC3B},     {0xC45, 0xC45},     {0xC49, 0xC49},
    {0xC4E, 0xC54},      {0xC57, 0xC57},     {0xC5B, 0xC5C},     {0xC5E, 0xC5F},
    {0xC64, 0xC65},      {0xC70, 0xC76},     {0xC8D, 0xC8D},     {0xC91, 0xC91},
    {0xCA9, 0xCA9},      {0xCB4, 0xCB4},     {0xCBA, 0xCBB},     {0xCC5, 0xCC5},
    {0xCC9, 0xCC9},      {0xCCE, 0xCD4},     {0xCD7, 0xCDC},     {0xCDF, 0xCDF},
    {0xCE4, 0xCE5},      {0xCF0, 0xCF0},     {0xCF3, 0xCFF},     {0xD0D, 0xD0D},
    {0xD11, 0xD11},      {0xD45, 0xD45},     {0xD49, 0xD49},     {0xD50, 0xD53},
    {0xD64, 0xD65},      {0xD80, 0xD80},     {0xD84, 0xD84},     {0xD97, 0xD99},
    {0xDB2, 0xDB2},      {0xDBC, 0xDBC},     {0xDBE, 0xDBF},     {0xDC7, 0xDC9},
    {0xDCB, 0xDCE},      {0xDD5, 0xDD5},     {0xDD7, 0xDD7},     {0xDE0, 0xDE5},
    {0xDF0, 0xDF1},      {0xDF5, 0xE00},     {0xE3B, 0xE3E},     {0xE5C, 0xE80},
    {0xE83, 0xE83},      {0xE85, 0xE85},     {0xE8B, 0xE8B},     {0xEA4, 0xEA4},
    {0xEA6, 0xEA6},      {0xEBE, 0xEBF},     {0xEC5, 0xEC5},     {0xEC7, 0xEC7},
    {0xECE, 0xECF},      {0xEDA, 0xEDB},     {0xEE0, 0xEFF},     {0xF48, 0xF48},
    {0xF6D, 0xF70},      {0xF98, 0xF98},     {0xFBD, 0xFBD},     {0xFCD, 0xFCD},
    {0xFDB, 0xFFF},      {0x10C6, 0x10C6},   {0x10C8, 0x10CC},   {0x10CE, 0x10CF},
    {0x1249, 0x1249},    {0x124E, 0x124F},   {0x1257, 0x1257},   {0x1259, 0x1259},
    {0x125E, 0x125F},    {0x1289, 0x1289},   {0x128E, 0x128F},   {0x12B1, 0x12B1},
    {0x12B6, 0x12B7},    {0x12BF, 0x12BF},   {0x12C1, 0x12C1},   {0x12C6, 0x12C7},
    {0x12D7, 0x12D7},    {0x1311, 0x1311},   {0x1316, 0x1317},   {0x135B, 0x135C},
    {0x137D, 0x137F},    {0x139A, 0x139F},   {0x13F6, 0x13F7},   {0x13FE, 0x13FF},
    {0x1680, 0x1680},    {0x169D, 0x169F},   {0x16F9, 0x16FF},   {0x1716, 0x171E},
    {0x1737, 0x173F},    {0x1754, 0x175F},   {0x176D, 0x176D},   {0x1771, 0x1771},
    {0x1774, 0x177F},    {0x17DE, 0x17DF},   {0x17EA, 0x17EF},   {0x17FA, 0x17FF},
    {0x180E, 0x180E},    {0x181A, 0x181F},   {0x1879, 0x187F},   {0x18AB, 0x18AF},
    {0x18F6, 0x18FF},    {0x191F, 0x191F},   {0x192C, 0x192F},   {0x193C, 0x193F},
    {0x1941, 0x1943},    {0x196E, 0x196F},   {0x1975, 0x197F},   {0x19AC, 0x19AF},
    {0x19CA, 0x19CF},    {0x19DB, 0x19DD},   {0x1A1C, 0x1A1D},   {0x1A5F, 0x1A5F},
    {0x1A7D, 0x1A7E},    {0x1A8A, 0x1A8F},   {0x1A9A, 0x1A9F},   {0x1AAE, 0x1AAF},
    {0x1ACF, 0x1AFF},    {0x1B4D, 0x1B4F},   {0x1B7F, 0x1B7F},   {0x1BF4, 0x1BFB},
    {0x1C38, 0x1C3A},    {0x1C4A, 0x1C4C},   {0x1C89, 0x1C8F},   {0x1CBB, 0x1CBC},
    {0x1CC8, 0x1CCF},    {0x1CFB, 0x1CFF},   {0x1F16, 0x1F17},   {0x1F1E, 0x1F1F},
    {0x1F46, 0x1F47},    {0x1F4E, 0x1F4F},   {0x1F58, 0x1F58},   {0x1F5A, 0x1F5A},
    {0x1F5C, 0x1F5C},    {0x1F5E, 0x1F5E},   {0x1F7E, 0x1F7F},   {0x1FB5, 0x1FB5},
    {0x1FC5, 0x1FC5},    {0x1FD4, 0x1FD5},   {0x1FDC, 0x1FDC},   {0x1FF0, 0x1FF1},
    {0x1FF5, 0x1FF5},    {0x1FFF, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},
    {0x2072, 0x2073},    {0x208F, 0x208F},   {0x209D, 0x209F},   {0x20C1, 0x20CF},
    {0x20F1, 0x20FF},    {0x218C, 0x218F},   {0x2427, 0x243F},   {0x244B, 0x245F},
    {0x2B74, 0x2B75},    {0x2B96, 0x2B96},   {0x2CF4, 0x2CF8},   {0x2D26, 0x2D26},
    {0x2D28, 0x2D2C},    {0x2D2E, 0x2D2F},   {0x2D68, 0x2D6E},   {0x2D71, 0x2D7E},
    {0x2D97, 0x2D9F},    {0x2DA7, 0x2DA7},   {0x2DAF, 0x2DAF},   {0x2DB7, 0x2DB7},
    {0x2DBF, 0x2DBF},    {0x2DC7, 0x2DC7},   {0x2DCF, 0x2DCF},   {0x2DD7, 0x2DD7},
    {0x2DDF, 0x2DDF},    {0x2E5E, 0x2E7F},   {0x2E9A, 0x2E9A},   {0x2EF4, 0x2EFF},
    {0x2FD6, 0x2FEF},    {0x2FFC, 0x3000},   {0x3040, 0x3040},   {0x3097, 0x3098},
    {0x3100, 0x3104},    {0x3130, 0x3130},   {0x318F, 0x318F},   {0x31E4, 0x31EF},
    {0x321F, 0x321F},    {0xA48D, 0xA48F},   {0xA4C7, 0xA4CF},   {0xA62C, 0xA63F},
    {0xA6F8, 0xA6FF},    {0xA7CB, 0xA7CF},   {0xA7D2, 0xA7D2},   {0xA7D4, 0xA7D4},
    {0xA7DA, 0xA7F1},    {0xA82D, 0xA82F},   {0xA83A, 0xA83F},   {0xA878, 0xA87F},
    {0xA8C6, 0xA8CD},    {0xA8DA, 0xA8DF},   {0xA954, 0xA95E},   {0xA97D, 0xA97F},
    {0xA9CE, 0xA9CE},    {0xA9DA, 0xA9DD},   {0xA9FF, 0xA9FF},   {0xAA37, 0xAA3F},
    {0xAA4E, 0xAA4F},    {0xAA5A, 0xAA5B},   {0xAAC3, 0xAADA},   {0xAAF7, 0xAB00},
    {0xAB07, 0xAB08},    {0xAB0F, 0xAB10},   {0xAB17, 0xAB1F},   {0xAB27, 0xAB27},
    {0xAB2F, 0xAB2F},    {0xAB6C, 0xAB6F},   {0xABEE, 0xABEF},   {0xABFA, 0xABFF},
    {0xD7A4, 0xD7AF},    {0xD7C7, 0xD7CA},   {0xD7FC, 0xF8FF},   {0xFA6E, 0xFA6F},
    {0xFADA, 0xFAFF},    {0xFB07, 0xFB12},   {0xFB18, 0xFB1C},   {0xFB37, 0xFB37},
    {0xFB3D, 0xFB3D},    {0xFB3F, 0xFB3F},   {0xFB42, 0xFB42},   {0xFB45, 0xFB45},
    {0xFBC3, 0xFBD2},    {0xFD90, 0xFD91},   {0xFDC8, 0xFDCE},   {0xFDD0, 0xFDEF},
    {0xFE1A, 0xFE1F},    {0xFE53, 0xFE53},   {0xFE67, 0xFE67},   {0xFE6C, 0xFE6F},
    {0xFE75, 0xFE75},    {0xFEFD, 0xFF00},   {0xFFBF, 0xFFC1},   {0xFFC8, 0xFFC9},
    {0xFFD0, 0xFFD1},    {0xFFD8, 0xFFD9},   {0xFFDD, 0xFFDF},   {0xFFE7, 0xFFE7},
    {0xFFEF, 0xFFFB},    {0xFFFE, 0xFFFF},   {0x1000C, 0x1000C}, {0x10027, 0x10027},
    {0x1003B, 0x1003B},  {0x1003E, 0x1003E}, {0x1004E, 0x1004F}, {0x1005E, 0x1007F},
    {0x100FB, 0x100FF},  {0x10103, 0x10106}, {0x10134, 0x10136}, {0x1018F, 0x1018F},
    {0x1019D, 0x1019F},  {0x101A1, 0x101CF}, {0x101FE, 0x1027F}, {0x1029D, 0x1029F},
    {0x102D1, 0x102DF},  {0x102FC, 0x102FF}, {0x10324, 0x1032C}, {0x1034B, 0x1034F},
    {0x1037B, 0x1037F},  {0x1039E, 0x1039E}, {0x103C4, 0x103C7}, {0x103D6, 0x103FF},
    {0x1049E, 0x1049F},  {0x104AA, 0x104AF}, {0x104D4, 0x104D7}, {0x104FC, 0x104FF},
    {0x10528, 0x1052F},  {0x10564, 0x1056E}, {0x1057B, 0x1057B}, {0x1058B, 0x1058B},
    {0x10593, 0x10593},  {0x10596, 0x10596}, {0x105A2, 0x105A2}, {0x105B2, 0x105B2},
    {0x105BA, 0x105BA},  {0x105BD, 0x105FF}, {0x10737, 0x1073F}, {0x10756, 0x1075F},
    {0x10768, 0x1077F},  {0x10786, 0x10786}, {0x107B1, 0x107B1}, {0x107BB, 0x107FF},
    {0x10806, 0x10807},  {0x10809, 0x10809}, {0x10836, 0x10836}, {0x10839, 0x1083B},
    {0x1083D, 0x1083E},  {0x10856, 0x10856}, {0x1089F, 0x108A6}, {0x108B0, 0x108DF},
    {0x108F3, 0x108F3},  {0x108F6, 0x108FA}, {0x1091C, 0x1091E}, {0x1093A, 0x1093E},
    {0x10940, 0x1097F},  {0x109B8, 0x109BB}, {0x109D0, 0x109D1}, {0x10A04, 0x10A04},
    {0x10A07, 0x10A0B},  {0x10A14, 0x10A14}, {0x10A18, 0x10A18}, {0x10A36, 0x10A37},
    {0x10A3B, 0x10A3E},  {0x10A49, 0x10A4F}, {0x10A59, 0x10A5F}, {0x10AA0, 0x10ABF},
    {0x10AE7, 0x10AEA},  {0x10AF7, 0x10AFF}, {0x10B36, 0x10B38}, {0x10B56, 0x10B57},
    {0x10B73, 0x10B77},  {0x10B92, 0x10B98}, {0x10B9D, 0x10BA8}, {0x10BB0, 0x10BFF},
    {0x10C49, 0x10C7F},  {0x10CB3, 0x10CBF}, {0x10CF3, 0x10CF9}, {0x10D28, 0x10D2F},
    {0x10D3A, 0x10E5F},  {0x10E7F, 0x10E7F}, {0x10EAA, 0x10EAA}, {0x10EAE, 0x10EAF},
    {0x10EB2, 0x10EFF},  {0x10F28, 0x10F2F}, {0x10F5A, 0x10F6F}, {0x10F8A, 0x10FAF},
    {0x10FCC, 0x10FDF},  {0x10FF7, 0x10FFF}, {0x1104E, 0x11051}, {0x11076, 0x1107E},
    {0x110BD, 0x110BD},  {0x110C3, 0x110CF}, {0x110E9, 0x110EF}, {0x110FA, 0x110FF},
    {0x11135, 0x11135},  {0x11148, 0x1114F}, {0x11177, 0x1117F}, {0x111E0, 0x111E0},
    {0x111F5, 0x111FF},  {0x11212, 0x11212}, {0x1123F, 0x1127F}, {0x11287, 0x11287},
    {0x11289, 0x11289},  {0x1128E, 0x1128E}, {0x1129E, 0x1129E}, {0x112AA, 0x112AF},
    {0x112EB, 0x112EF},  {0x112FA, 0x112FF}, {0x11304, 0x11304}, {0x1130D, 0x1130E},
    {0x11311, 0x11312},  {0x11329, 0x11329}, {0x11331, 0x11331}, {0x11334, 0x11334},
    {0x1133A, 0x1133A},  {0x11345, 0x11346}, {0x11349, 0x1134A}, {0x1134E, 0x1134F},
    {0x11351, 0x11356},  {0x11358, 0x1135C}, {0x11364, 0x11365}, {0x1136D, 0x1136F},
    {0x11375, 0x113FF},  {0x1145C, 0x1145C}, {0x11462, 0x1147F}, {0x114C8, 0x114CF},
    {0x114DA, 0x1157F},  {0x115B6, 0x115B7}, {0x115DE, 0x115FF}, {0x11645, 0x1164F},
    {0x1165A, 0x1165F},  {0x1166D, 0x1167F}, {0x116BA, 0x116BF}, {0x116CA, 0x116FF},
    {0x1171B, 0x1171C},  {0x1172C, 0x1172F}, {0x11747, 0x117FF}, {0x1183C, 0x1189F},
    {0x118F3, 0x118FE},  {0x11907, 0x11908}, {0x1190A, 0x1190B}, {0x11914, 0x11914},
    {0x11917, 0x11917},  {0x11936, 0x11936}, {0x11939, 0x1193A}, {0x11947, 0x1194F},
    {0x1195A, 0x1199F},  {0x119A8, 0x119A9}, {0x119D8, 0x119D9}, {0x119E5, 0x119FF},
    {0x11A48, 0x11A4F},  {0x11AA3, 0x11AAF}, {0x11AF9, 0x11BFF}, {0x11C09, 0x11C09},
    {0x11C37, 0x11C37},  {0x11C46, 0x11C4F}, {0x11C6D, 0x11C6F}, {0x11C90, 0x11C91},
    {0x11CA8, 0x11CA8},  {0x11CB7, 0x11CFF}, {0x11D07, 0x11D07}, {0x11D0A, 0x11D0A},
    {0x11D37, 0x11D39},  {0x11D3B, 0x11D3B}, {0x11D3E, 0x11D3E}, {0x11D48, 0x11D4F},
    {0x11D5A, 0x11D5F},  {0x11D66, 0x11D66}, {0x11D69, 0x11D69}, {0x11D8F, 0x11D8F},
    {0x11D92, 0x11D92},  {0x11D99, 0x11D9F}, {0x11DAA, 0x11EDF}, {0x11EF9, 0x11FAF},
    {0x11FB1, 0x11FBF},  {0x11FF2, 0x11FFE}, {0x1239A, 0x123FF}, {0x1246F, 0x1246F},
    {0x12475, 0x1247F},  {0x12544, 0x12F8F}, {0x12FF3, 0x12FFF}, {0x1342F, 0x143FF},
    {0x14647, 0x167FF},  {0x16A39, 0x16A3F}, {0x16A5F, 0x16A5F}, {0x16A6A, 0x16A6D},
    {0x16ABF, 0x16ABF},  {0x16ACA, 0x16ACF}, {0x16AEE, 0x16AEF}, {0x16AF6, 0x16AFF},
    {0x16B46, 0x16B4F},  {0x16B5A, 0x16B5A}, {0x16B62, 0x16B62}, {0x16B78, 0x16B7C},
    {0x16B90, 0x16E3F},  {0x16E9B, 0x16EFF}, {0x16F4B, 0x16F4E}, {0x16F88, 0x16F8E},
    {0x16FA0, 0x16FDF},  {0x16FE5, 0x16FEF}, {0x16FF2, 0x16FFF}, {0x187F8, 0x187FF},
    {0x18CD6, 0x18CFF},  {0x18D09, 0x1AFEF}, {0x1AFF4, 0x1AFF4}, {0x1AFFC, 0x1AFFC},
    {0x1AFFF, 0x1AFFF},  {0x1B123, 0x1B14F}, {0x1B153, 0x1B163}, {0x1B168, 0x1B16F},
    {0x1B2FC, 0x1BBFF},  {0x1BC6B, 0x1BC6F}, {0x1BC7D, 0x1BC7F}, {0x1BC89, 0x1BC8F},
    {0x1BC9A, 0x1BC9B},  {0x1BCA0, 0x1CEFF}, {0x1CF2E, 0x1CF2F}, {0x1CF47, 0x1CF4F},
    {0x1CFC4, 0x1CFFF},  {0x1D0F6, 0x1D0FF}, {0x1D127, 0x1D128}, {0x1D173, 0x1D17A},
    {0x1D1EB, 0x1D1FF},  {0x1D246, 0x1D2DF}, {0x1D2F4, 0x1D2FF}, {0x1D357, 0x1D35F},
    {0x1D379, 0x1D3FF},  {0x1D455, 0x1D455}, {0x1D49D, 0x1D49D}, {0x1D4A0, 0x1D4A1},
    {0x1D4A3, 0x1D4A4},  {0x1D4A7, 0x1D4A8}, {0x1D4AD, 0x1D4AD}, {0x1D4BA, 0x1D4BA},
    {0x1D4BC, 0x1D4BC},  {0x1D4C4, 0x1D4C4}, {0x1D506, 0x1D506}, {0x1D50B, 0x1D50C},
    {0x1D515, 0x1D515},  {0x1D51D, 0x1D51D}, {0x1D53A, 0x1D53A}, {0x1D53F, 0x1D53F},
    {0x1D545, 0x1D545},  {0x1D547, 0x1D549}, {0x1D551, 0x1D551}, {0x1D6A6, 0x1D6A7},
    {0x1D7CC, 0x1D7CD},  {0x1DA8C, 0x1DA9A}, {0x1DAA0, 0x1DAA0}, {0x1DAB0, 0x1DEFF},
    {0x1DF1F, 0x1DFFF},  {0x1E007, 0x1E007}, {0x1E019, 0x1E01A}, {0x1E022, 0x1E022},
    {0x1E025, 0x1E025},  {0x1E02B, 0x1E0FF}, {0x1E12D, 0x1E12F}, {0x1E13E, 0x1E13F},
    {0x1E14A, 0x1E14D},  {0x1E150, 0x1E28F}, {0x1E2AF, 0x1E2BF}, {0x1E2FA, 0x1E2FE},
    {0x1E300, 0x1E7DF},  {0x1E7E7, 0x1E7E7}, {0x1E7EC, 0x1E7EC}, {0x1E7EF, 0x1E7EF},
    {0x1E7FF, 0x1E7FF},  {0x1E8C5, 0x1E8C6}, {0x1E8D7, 0x1E8FF}, {0x1E94C, 0x1E94F},
    {0x1E95A, 0x1E95D},  {0x1E960, 0x1EC70}, {0x1ECB5, 0x1ED00}, {0x1ED3E, 0x1EDFF},
    {0x1EE04, 0x1EE04},  {0x1EE20, 0x1EE20}, {0x1EE23, 0x1EE23}, {0x1EE25, 0x1EE26},
    {0x1EE28, 0x1EE28},  {0x1EE33, 0x1EE33}, {0x1EE38, 0x1EE38}, {0x1EE3A, 0x1EE3A},
    {0x1EE3C, 0x1EE41},  {0x1EE43, 0x1EE46}, {0x1EE48, 0x1EE48}, {0x1EE4A, 0x1EE4A},
    {0x1EE4C, 0x1EE4C},  {0x1EE50, 0x1EE50}, {0x1EE53, 0x1EE53}, {0x1EE55, 0x1EE56},
    {0x1EE58, 0x1EE58},  {0x1EE5A, 0x1EE5A}, {0x1EE5C, 0x1EE5C}, {0x1EE5E, 0x1EE5E},
    {0x1EE60, 0x1EE60},  {0x1EE63, 0x1EE63}, {0x1EE65, 0x1EE66}, {0x1EE6B, 0x1EE6B},
    {0x1EE73, 0x1EE73},  {0x1EE78, 0x1EE78}, {0x1EE7D, 0x1EE7D}, {0x1EE7F, 0x1EE7F},
    {0x1EE8A, 0x1EE8A},  {0x1EE9C, 0x1EEA0}, {0x1EEA4, 0x1EEA4}, {0x1EEAA, 0x1EEAA},
    {0x1EEBC, 0x1EEEF},  {0x1EEF2, 0x1EFFF}, {0x1F02C, 0x1F02F}, {0x1F094, 0x1F09F},
    {0x1F0AF, 0x1F0B0},  {0x1F0C0, 0x1F0C0}, {0x1F0D0, 0x1F0D0}, {0x1F0F6, 0x1F0FF},
    {0x1F1AE, 0x1F1E5},  {0x1F203, 0x1F20F}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F24F},
    {0x1F252, 0x1F25F},  {0x1F266, 0x1F2FF}, {0x1F6D8, 0x1F6DC}, {0x1F6ED, 0x1F6EF},
    {0x1F6FD, 0x1F6FF},  {0x1F774, 0x1F77F}, {0x1F7D9, 0x1F7DF}, {0x1F7EC, 0x1F7EF},
    {0x1F7F1, 0x1F7FF},  {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F},
    {0x1F888, 0x1F88F},  {0x1F8AE, 0x1F8AF}, {0x1F8B2, 0x1F8FF}, {0x1FA54, 0x1FA5F},
    {0x1FA6E, 0x1FA6F},  {0x1FA75, 0x1FA77}, {0x1FA7D, 0x1FA7F}, {0x1FA87, 0x1FA8F},
    {0x1FAAD, 0x1FAAF},  {0x1FABB, 0x1FABF}, {0x1FAC6, 0x1FACF}, {0x1FADA, 0x1FADF},
    {0x1FAE8, 0x1FAEF},  {0x1FAF7, 0x1FAFF}, {0x1FB93, 0x1FB93}, {0x1FBCB, 0x1FBEF},
    {0x1FBFA, 0x1FFFF},  {0x2A6E0, 0x2A6FF}, {0x2B739, 0x2B73F}, {0x2B81E, 0x2B81F},
    {0x2CEA2, 0x2CEAF},  {0x2EBE1, 0x2F7FF}, {0x2FA1E, 0x2FFFF}, {0x3134B, 0xE00FF},
    {0xE01F0, 0x10FFFF},
};

// Binary search over the half-open index range [lo, hi). A range ending below cp moves lo past it,
// and a range starting above cp moves hi down to it. A range containing cp means the code point is
// escaped, and leaving the loop means no range holds it.
bool is_printable(uint32_t cp) noexcept {
    size_t lo = 0;
    size_t hi = sizeof kNonPrintable / sizeof kNonPrintable[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kNonPrintable[mid].last < cp) {
            lo = mid + 1;
        } else if (kNonPrintable[mid].first > cp) {
            hi = mid;
        } else {
            return false;
        }
    }
    return true;
}

void append_hex_escape(std::string& out, uint32_t cp) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, cp, 16);
    out.append("\\u{");
    out.append(buf, res.ptr);
    out.push_back('}');
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
size_t decode_utf8(std::string_view s, size_t i, uint32_t& cp) noexcept {
    // Bytes are read as unsigned char so the lead-byte masks work on bytes above 0x7F. The caller
    // guarantees i < s.size().
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    size_t len;
    uint32_t min;
    // The lead byte fixes the sequence length and the smallest code point that length may encode.
    // A continuation byte (10xxxxxx) or a byte of 0xF8 and above in lead position gives 0.
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as invalid, so it is never read past the
    // end.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For example, E2 82 AC gives ((0x2 << 6 | 0x02) <<
        // 6) | 0x2C = 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below its minimum 0x80), values past U+10FFFF
    // and UTF-16 surrogates. Each code point therefore has only one accepted encoding.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void append_string_debug(std::string& out, std::string_view s) {
    out.push_back('"');
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // Bytes 0x20 to 0x7E take the fast path. Other ASCII controls and DEL fall through, are
        // decoded as one-byte sequences and are checked against the table.
        if (b >= 0x20 && b < 0x7F) {
            if (b == '"' || b == '\\') out.push_back('\\');
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        switch (b) {
            case '\t':
                out.append("\\t");
                ++i;
                continue;
            case '\r':
                out.append("\\r");
                ++i;
                continue;
            case '\n':
                out.append("\\n");
                ++i;
                continue;
            case '\0':
                out.append("\\0");
                ++i;
                continue;
            default:
                break;
        }
        uint32_t cp = 0;
        size_t len = decode_utf8(s, i, cp);
        // An invalid byte is escaped on its own and decoding resumes at the very next byte, so one
        // bad byte does not swallow the bytes after it. For example, a lone 0xFF gives \xff.
        if (len == 0) {
            // Not UTF-8 (cannot come from Python): show the byte itself.
            out.append("\\x");
            const char* hex = "0123456789abcdef";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0xF]);
            ++i;
            continue;
        }
        if (is_printable(cp)) {
            // Printable sequences are copied as their original bytes, not re-encoded.
            out.append(s.substr(i, len));
        } else {
            append_hex_escape(out, cp);
        }
        i += len;
    }
    out.push_back('"');
}

// ---------------------------------------------------------------------------
// Arithmetic

enum class ArithOp { Add, Subtract, Multiply };

// Classifies both operands with Absent counted as Null. Two Int64 operands stay integral, two
// Strings join under Add, other number pairs become Float64, and everything else gives Null.
Value arithmetic(const Value& a, const Value& b, ArithOp op) {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    // The integer path needs both operands to be Int64. A UniqueId operand takes the double path,
    // so UniqueId 3 plus Int64 4 gives Float64 7.0.
    if (ka == ValueKind::Int64 && kb == ValueKind::Int64) {
        // Two's-complement wrap-around via unsigned arithmetic.
        const uint64_t x = static_cast<uint64_t>(a.as_int64());
        const uint64_t y = static_cast<uint64_t>(b.as_int64());
        uint64_t r = 0;
        switch (op) {
            case ArithOp::Add:
                r = x + y;
                break;
            case ArithOp::Subtract:
                r = x - y;
                break;
            case ArithOp::Multiply:
                r = x * y;
                break;
        }
        // Converting back gives the wrapped result, e.g. INT64_MAX + 1 yields INT64_MIN and
        // INT64_MIN - 1 yields INT64_MAX.
        return Value::int64(static_cast<int64_t>(r));
    }
    // Only Add joins text. Subtract or Multiply on two Strings, and a String with a number, reach
    // the final Null.
    if (op == ArithOp::Add && ka == ValueKind::String && kb == ValueKind::String) {
        std::string_view sa = a.as_string();
        std::string_view sb = b.as_string();
        std::string joined;
        joined.reserve(sa.size() + sb.size());
        joined.append(sa);
        joined.append(sb);
        return Value::string(joined);
    }
    // Pairs mixing an integer with a Float64, and UniqueId pairs, compute in doubles, so integers
    // past 2^53 can lose precision.
    if (is_number_kind(ka) && is_number_kind(kb)) {
        const double x = double_of(a);
        const double y = double_of(b);
        switch (op) {
            case ArithOp::Add:
                return Value::float64(x + y);
            case ArithOp::Subtract:
                return Value::float64(x - y);
            case ArithOp::Multiply:
                return Value::float64(x * y);
        }
    }
    // Also the result for Boolean, DateTime, Null or Absent operands.
    return Value::null();
}

// ASCII digits only, so the parsers below accept no other numerals.
inline bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Only text is folded to lowercase, so lower must already be all-lowercase ASCII. For example,
// "INF" matches "inf" but would never match "Inf".
bool equals_ignore_ascii_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Equality and order

bool values_equal(const Value& a, const Value& b) noexcept {
    // For the same kind, Null equals Null (Absent included) and other kinds defer to Value::eq.
    // Across kinds only number pairs can be equal, so a Boolean, String or DateTime against
    // another kind is always false.
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    if (ka == kb) {
        if (ka == ValueKind::Null) return true;
        return a.eq(b);
    }
    if (ka == ValueKind::Int64 && kb == ValueKind::UniqueId) {
        // A negative Int64 never equals a UniqueId, whose value is unsigned.
        return a.as_int64() >= 0 && static_cast<uint64_t>(a.as_int64()) == b.as_unique_id();
    }
    if (ka == ValueKind::UniqueId && kb == ValueKind::Int64) {
        return b.as_int64() >= 0 && static_cast<uint64_t>(b.as_int64()) == a.as_unique_id();
    }
    if (ka == ValueKind::Int64 && kb == ValueKind::Float64) {
        // The Int64 is converted to the nearest double before comparing, so a NaN Float64 never
        // matches and large integers compare by their rounded value.
        return static_cast<double>(a.as_int64()) == b.as_float64();
    }
    if (ka == ValueKind::Float64 && kb == ValueKind::Int64) {
        return a.as_float64() == static_cast<double>(b.as_int64());
    }
    if ((ka == ValueKind::UniqueId && kb == ValueKind::Float64) ||
        (ka == ValueKind::Float64 && kb == ValueKind::UniqueId)) {
        // Picks whichever side is the Float64. Float64(3.5) against UniqueId(3) fails the fraction
        // test, while Float64(3.0) equals it.
        const double f = ka == ValueKind::Float64 ? a.as_float64() : b.as_float64();
        const uint32_t u = ka == ValueKind::UniqueId ? a.as_unique_id() : b.as_unique_id();
        // fract() == 0 excludes NaN and the infinities.
        return f - std::trunc(f) == 0.0 && f == static_cast<double>(u);
    }
    return false;
}

// Null or Absent sorts below every other value and equals another Null. Integer pairs compare
// exactly as Int64, and a pair with a Float64 compares as doubles, with NaN giving Unordered. A
// String against a DateTime is parsed as a date and is Unordered when it does not parse.
Ordering compare_values(const Value& a, const Value& b) noexcept {
    const ValueKind ka = kind_of(a);
    const ValueKind kb = kind_of(b);
    if (ka == ValueKind::Null) return kb == ValueKind::Null ? Ordering::Equal : Ordering::Less;
    if (kb == ValueKind::Null) return Ordering::Greater;
    if (is_number_kind(ka) && is_number_kind(kb)) {
        if (is_integer_kind(ka) && is_integer_kind(kb))
            return order_of(integer_of(a), integer_of(b));
        const double x = double_of(a);
        const double y = double_of(b);
        if (std::isnan(x) || std::isnan(y)) return Ordering::Unordered;
        return order_of(x, y);
    }
    if (ka != kb) {
        if (ka == ValueKind::String && kb == ValueKind::DateTime) {
            auto d = parse_date_any_format(a.as_string());
            return d ? order_of(*d, b.as_date_days()) : Ordering::Unordered;
        }
        if (ka == ValueKind::DateTime && kb == ValueKind::String) {
            auto d = parse_date_any_format(b.as_string());
            return d ? order_of(a.as_date_days(), *d) : Ordering::Unordered;
        }
        // Any other kind mismatch, such as Boolean against Int64 or String against a number, is
        // Unordered.
        return Ordering::Unordered;
    }
    switch (ka) {
        case ValueKind::String: {
            // std::char_traits<char> compares as unsigned char: UTF-8 byte order.
            int c = a.as_string().compare(b.as_string());
            return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
        }
        case ValueKind::Boolean:
            // false orders before true.
            return order_of(a.as_bool(), b.as_bool());
        case ValueKind::DateTime:
            return order_of(a.as_date_days(), b.as_date_days());
        default:
            return Ordering::Unordered;
    }
}

// ---------------------------------------------------------------------------
// Text forms

std::string debug_text(const Value& v) {
    // Wraps each kind as Kind(payload), e.g. Int64(5), Float64(100.0), Boolean(true), or String
    // with the escaped text in quotes. Null and Absent return "Null" with no parentheses, skipping
    // the closing push_back.
    std::string out;
    // 32 bytes hold any uint32 or int64 in decimal, which takes at most 20 characters.
    char buf[32];
    switch (kind_of(v)) {
        case ValueKind::UniqueId: {
            out.append("UniqueId(");
            auto res = std::to_chars(buf, buf + sizeof buf, v.as_unique_id());
            out.append(buf, res.ptr);
            break;
        }
        case ValueKind::Int64: {
            out.append("Int64(");
            auto res = std::to_chars(buf, buf + sizeof buf, v.as_int64());
            out.append(buf, res.ptr);
            break;
        }
        case ValueKind::Float64:
            out.append("Float64(");
            append_float_debug(out, v.as_float64());
            break;
        case ValueKind::String:
            out.append("String(");
            append_string_debug(out, v.as_string());
            break;
        case ValueKind::Boolean:
            out.append(v.as_bool() ? "Boolean(true" : "Boolean(false");
            break;
        case ValueKind::DateTime:
            out.append("DateTime(");
            out.append(format_date(v.as_date_days()));
            break;
        default:
            return "Null";
    }
    out.push_back(')');
    return out;
}

// Appends to sink without clearing it. Strings go out raw with no quotes or escapes, Null and
// Absent as "null", and floats per append_float_to_string, e.g. 2.0 as "2.0" and NaN as "NaN".
void append_display_text(const Value& v, std::string& sink) {
    char buf[32];
    switch (kind_of(v)) {
        case ValueKind::UniqueId: {
            auto res = std::to_chars(buf, buf + sizeof buf, v.as_unique_id());
            sink.append(buf, res.ptr);
            break;
        }
        case ValueKind::Int64: {
            auto res = std::to_chars(buf, buf + sizeof buf, v.as_int64());
            sink.append(buf, res.ptr);
            break;
        }
        case ValueKind::Float64:
            append_float_to_string(sink, v.as_float64());
            break;
        case ValueKind::String:
            sink.append(v.as_string());
            break;
        case ValueKind::Boolean:
            sink.append(v.as_bool() ? "true" : "false");
            break;
        case ValueKind::DateTime:
            sink.append(format_date(v.as_date_days()));
            break;
        default:
            sink.append("null");
            break;
    }
}

// A fresh string filled by append_display_text, so it spells values exactly as that function does.
std::string value_to_string(const Value& v) {
    std::string out;
    append_display_text(v, out);
    return out;
}

std::string value_key_text(const Value& v) {
    // Switches on v.kind() directly, so Absent falls to debug_text, which still writes "Null".
    // Floats use the plain shortest form, so Float64 2.0 keys as "2" while value_to_string gives
    // "2.0". Boolean and DateTime keys are debug text such as "Boolean(true)".
    switch (v.kind()) {
        case ValueKind::UniqueId:
            return std::to_string(v.as_unique_id());
        case ValueKind::Int64:
            return std::to_string(v.as_int64());
        case ValueKind::Float64:
            return format_float_shortest(v.as_float64(), false);
        case ValueKind::String:
            return std::string(v.as_string());
        default:
            return debug_text(v);
    }
}

std::string value_display_text(const Value& v) {
    // Quotes strings and dates with double quotes but escapes nothing inside. NaN, Null and Absent
    // all show as "NULL".
    switch (kind_of(v)) {
        case ValueKind::UniqueId:
        case ValueKind::Int64:
        case ValueKind::Boolean:
            return value_to_string(v);
        case ValueKind::Float64: {
            const double x = v.as_float64();
            if (std::isnan(x)) return "NULL";
            if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
            // Like "%.2f": correctly rounded on the exact binary value.
            char buf[400];
            // Two decimals rounded from the exact binary value: 2.5 gives "2.50", and 1.005,
            // stored just below 1.005, gives "1.00".
            auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
            return std::string(buf, res.ptr);
        }
        case ValueKind::String: {
            std::string_view s = v.as_string();
            std::string out;
            out.reserve(s.size() + 2);
            out.push_back('"');
            out.append(s);
            out.push_back('"');
            return out;
        }
        case ValueKind::DateTime:
            return "\"" + format_date(v.as_date_days()) + "\"";
        default:
            return "NULL";
    }
}

// exponent_form selects the debug spelling ("100.0", "1.5e20"); otherwise the plain positional
// spelling is used ("100", "150000000000000000000").
std::string format_float_shortest(double x, bool exponent_form) {
    std::string out;
    if (exponent_form) {
        append_float_debug(out, x);
    } else {
        append_float_plain(out, x);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Conversions and arithmetic

Value to_integer_value(const Value& v) {
    // UniqueId widens exactly, Float64 truncates toward zero with saturation, String must be a
    // whole integer literal, and Boolean gives 1 or 0. DateTime, Null and Absent give Null.
    switch (kind_of(v)) {
        case ValueKind::UniqueId:
            return Value::int64(v.as_unique_id());
        case ValueKind::Int64:
            return v;
        case ValueKind::Float64: {
            const double x = v.as_float64();
            // NaN maps to 0 rather than to Null.
            if (std::isnan(x)) return Value::int64(0);
            // 2^63 is exactly representable; -2^63 converts exactly.
            if (x >= 9223372036854775808.0)
                return Value::int64(std::numeric_limits<int64_t>::max());
            if (x <= -9223372036854775808.0)
                return Value::int64(std::numeric_limits<int64_t>::min());
            // Reached only for -2^63 < x < 2^63, so the cast stays in range; -2.7 gives -2.
            return Value::int64(static_cast<int64_t>(x));  // truncates toward zero
        }
        case ValueKind::String: {
            // A strict parse, so "12.5", " 12" or an empty text gives Null.
            auto i = parse_int64_text(v.as_string());
            return i ? Value::int64(*i) : Value::null();
        }
        case ValueKind::Boolean:
            return Value::int64(v.as_bool() ? 1 : 0);
        default:
            return Value::null();
    }
}

Value to_float_value(const Value& v) {
    // Unlike to_integer_value, Booleans give Null here, as do DateTime, Null and Absent. An Int64
    // past 2^53 rounds to the nearest double.
    switch (kind_of(v)) {
        case ValueKind::UniqueId:
        case ValueKind::Int64:
            return Value::float64(double_of(v));
        case ValueKind::Float64:
            return v;
        case ValueKind::String: {
            // Accepts "inf", "nan" and exponents, e.g. "1e3" gives 1000.0; text that does not
            // parse gives Null.
            auto f = parse_float_text(v.as_string());
            return f ? Value::float64(*f) : Value::null();
        }
        default:
            return Value::null();
    }
}

Value add_values(const Value& a, const Value& b) {
    return arithmetic(a, b, ArithOp::Add);
}
Value subtract_values(const Value& a, const Value& b) {
    return arithmetic(a, b, ArithOp::Subtract);
}
Value multiply_values(const Value& a, const Value& b) {
    return arithmetic(a, b, ArithOp::Multiply);
}

// ---------------------------------------------------------------------------
// Parsing

std::optional<int64_t> parse_int64_text(std::string_view text) noexcept {
    // Accepts one optional sign, then one or more ASCII digits, with nothing else and no
    // whitespace; leading zeros are allowed.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A bare sign or an empty text is rejected.
    if (i == text.size()) return std::nullopt;
    // Magnitude limit: 2^63 - 1, or 2^63 for a negative number.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t acc = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(text[i] - '0');
        // Checks before multiplying that acc * 10 + d stays within limit, so no step overflows.
        // With acc = 922337203685477580, a positive number allows d up to 7: "9223372036854775808"
        // is rejected while "-9223372036854775808" is accepted.
        if (acc > (limit - d) / 10) return std::nullopt;
        acc = acc * 10 + d;
    }
    // Negating in unsigned arithmetic lets a magnitude of 2^63 come back as INT64_MIN.
    if (negative) return static_cast<int64_t>(uint64_t{0} - acc);
    return static_cast<int64_t>(acc);
}

// Accepts an optional sign followed by inf, infinity or nan in any ASCII case. Otherwise it takes
// a decimal with at least one digit before or after an optional point, plus an optional exponent.
// Hex, whitespace and trailing text are rejected.
std::optional<double> parse_float_text(std::string_view text) noexcept {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view body = text.substr(i);
    if (body.empty()) return std::nullopt;
    if (equals_ignore_ascii_case(body, "inf") || equals_ignore_ascii_case(body, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    // The sign is ignored for nan, which always gives a quiet NaN.
    if (equals_ignore_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

    // Validate: digits [. digits] (at least one digit) [e|E [sign] digits].
    size_t j = 0;
    // The digit spans recorded here are reused by the out-of-range fallback below.
    const size_t int_start = j;
    while (j < body.size() && is_digit(body[j])) ++j;
    const size_t int_end = j;
    size_t frac_start = j;
    size_t frac_end = j;
    if (j < body.size() && body[j] == '.') {
        ++j;
        frac_start = j;
        while (j < body.size() && is_digit(body[j])) ++j;
        frac_end = j;
    }
    // Rejects "." and "e5", while "5." and ".5" pass.
    if (int_end == int_start && frac_end == frac_start) return std::nullopt;
    int64_t exponent = 0;
    if (j < body.size() && (body[j] == 'e' || body[j] == 'E')) {
        ++j;
        bool exp_negative = false;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) {
            exp_negative = body[j] == '-';
            ++j;
        }
        const size_t exp_start = j;
        while (j < body.size() && is_digit(body[j])) {
            // Exponent digits stop accumulating once the value passes a billion, so a very long
            // exponent cannot overflow int64. The value still stays large enough to decide
            // overflow or underflow below.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[j] - '0');
            ++j;
        }
        if (j == exp_start) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    // Anything left after the number, as in "1.5x" or "1e5.0", rejects the text.
    if (j != body.size()) return std::nullopt;

    double value = 0.0;
    // from_chars parses the validated body, which has no sign; the sign is applied at the end, so
    // "-0" gives -0.0.
    auto res =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // On out of range, from_chars leaves value unmodified, so the result is rebuilt from the power
    // of ten of the first non-zero digit. For "1e400" that power is 0, and 0 + 400 >= 0 gives
    // infinity. For "0.001e-400" it is -3, and -403 gives 0.0.
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow to infinity or underflow to zero: decide by the decimal
        // exponent of the first non-zero digit.
        int64_t magnitude = 0;
        bool found = false;
        for (size_t k = int_start; k < int_end && !found; ++k) {
            if (body[k] != '0') {
                // An integer digit at index k has power int_end - k - 1, e.g. the 1 in "120" has
                // power 2.
                magnitude = static_cast<int64_t>(int_end - k) - 1;
                found = true;
            }
        }
        for (size_t k = frac_start; k < frac_end && !found; ++k) {
            if (body[k] != '0') {
                // The fraction digit at offset n from the point has power -n - 1, e.g. the 3 in
                // "0.003" has power -3.
                magnitude = -static_cast<int64_t>(k - frac_start) - 1;
                found = true;
            }
        }
        value = found && magnitude + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    // Applying the sign last makes "-1e400" give -infinity and "-1e-400" give -0.0.
    return negative ? -value : value;
}

// Removes every single and double quote from each end independently, with no matching pair
// required. So 'a" gives a, and a text made only of quotes gives an empty view.
std::string_view strip_quotes(std::string_view text) noexcept {
    const auto is_quote = [](char c) { return c == '\'' || c == '"'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_quote(text[begin])) ++begin;
    while (end > begin && is_quote(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Tries, in order, the exact lowercase words null, true and false, then an integer, a float, a
// matching pair of outer quotes, and finally the raw text as a String. So "3" is Int64, "3.0" and
// "nan" are Float64, and "NULL" and "True" stay Strings.
Value parse_value_literal(std::string_view text) {
    if (text == "null") return Value::null();
    if (text == "true") return Value::boolean(true);
    if (text == "false") return Value::boolean(false);
    if (auto i = parse_int64_text(text)) return Value::int64(*i);
    if (auto f = parse_float_text(text)) return Value::float64(*f);
    // The quotes must match and the text must have at least two characters: 'ab' gives ab, two
    // quotes alone give an empty String, and 'ab" keeps its quotes.
    if (text.size() >= 2 && text.front() == text.back() &&
        (text.front() == '"' || text.front() == '\'')) {
        return Value::string(text.substr(1, text.size() - 2));
    }
    return Value::string(text);
}

}  // namespace tw
