// Reading WKT text into the kernel's geometry model.
//
// Boost.Geometry reads each single geometry kind. We pick the kind from the
// leading keyword, and split geometry collections into member texts ourselves
// so that nesting is bounded and every member lands in our own model. The
// reader's points are four-dimensional with a "given" mark per ordinate: a
// third and fourth ordinate are accepted and dropped, and a coordinate that
// lacks x or y (which the reader would fill with zero) is refused.
#include <boost/geometry/core/access.hpp>
#include <boost/geometry/core/coordinate_dimension.hpp>
#include <boost/geometry/core/coordinate_system.hpp>
#include <boost/geometry/core/coordinate_type.hpp>
#include <boost/geometry/core/cs.hpp>
#include <boost/geometry/core/tags.hpp>
#include <boost/geometry/util/coordinate_cast.hpp>
#include <stdexcept>

#include "datatypes/forced_unwind.h"
#include "datatypes/utf8.h"
#include "datatypes/value_ops.h"
#include "graph/spatial/geometry.h"

namespace tw::geo::wkt_detail {

struct Ordinate {
    double value = 0.0;
    bool given = false;
};
struct ReadPoint {
    Ordinate x;
    Ordinate y;
};

}  // namespace tw::geo::wkt_detail

namespace boost::geometry {
namespace traits {

using tw::geo::wkt_detail::Ordinate;
using tw::geo::wkt_detail::ReadPoint;

template <>
struct tag<ReadPoint> {
    using type = point_tag;
};
template <>
struct coordinate_type<ReadPoint> {
    using type = Ordinate;
};
template <>
struct coordinate_system<ReadPoint> {
    using type = cs::cartesian;
};
template <>
struct dimension<ReadPoint> : std::integral_constant<std::size_t, 4> {};
template <std::size_t D>
struct access<ReadPoint, D> {
    static Ordinate get(const ReadPoint& p) {
        if constexpr (D == 0) return p.x;
        if constexpr (D == 1) return p.y;
        return Ordinate{};
    }
    static void set(ReadPoint& p, const Ordinate& value) {
        if constexpr (D == 0) p.x = value;
        if constexpr (D == 1) p.y = value;
    }
};

}  // namespace traits

namespace detail {
template <>
struct coordinate_cast<tw::geo::wkt_detail::Ordinate> {
    // The shared strict number reader rather than the default lexical_cast,
    // which goes through the stream locale and dominated the reading time.
    static tw::geo::wkt_detail::Ordinate apply(const std::string& token) {
        const std::optional<double> value = tw::parse_float_text(token);
        if (!value) throw std::invalid_argument("not a number");
        return {*value, true};
    }
};
}  // namespace detail
}  // namespace boost::geometry

// The geometry models and the reader must see the traits above.
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/io/wkt/read.hpp>

namespace tw::geo {
namespace {

namespace bg = boost::geometry;
using wkt_detail::ReadPoint;
using ReadLineString = bg::model::linestring<ReadPoint>;
using ReadPolygon = bg::model::polygon<ReadPoint>;
using ReadMultiPoint = bg::model::multi_point<ReadPoint>;
using ReadMultiLineString = bg::model::multi_linestring<ReadLineString>;
using ReadMultiPolygon = bg::model::multi_polygon<ReadPolygon>;

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A coordinate without x or y; named with its text by read_geometry.
struct MissingOrdinate {};

// Only as much of a caller's text as a message needs, cut between UTF-8
// characters: a broken sequence would make the message unreadable.
std::string excerpt(std::string_view text) {
    constexpr size_t kLimit = 40;
    const std::string_view kept = utf8_prefix(text, kLimit);
    return kept.size() == text.size() ? std::string(text) : std::string(kept) + "...";
}

bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_letter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

size_t skip_blanks(std::string_view text, size_t pos) noexcept {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

// The word of letters starting at the first non-blank at or after `pos`.
std::string_view word_at(std::string_view text, size_t& pos) noexcept {
    pos = skip_blanks(text, pos);
    const size_t start = pos;
    while (pos < text.size() && is_letter(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// ASCII case-insensitive; `upper` is an upper-case keyword.
bool same_word(std::string_view word, std::string_view upper) noexcept {
    if (word.size() != upper.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'a' && word[i] <= 'z' ? char(word[i] - 'a' + 'A') : word[i];
        if (c != upper[i]) return false;
    }
    return true;
}

// Skips the dimension markers and EMPTY after a keyword, as the reader does;
// returns whether EMPTY was among them and leaves `pos` after the last.
bool skip_modifiers(std::string_view text, size_t& pos) noexcept {
    bool empty = false;
    for (;;) {
        size_t next = pos;
        const std::string_view word = word_at(text, next);
        if (same_word(word, "EMPTY")) {
            empty = true;
        } else if (!(same_word(word, "Z") || same_word(word, "M") || same_word(word, "ZM") ||
                     same_word(word, "MZ"))) {
            return empty;
        }
        pos = next;
    }
}

Coord to_coord(const ReadPoint& p) {
    if (!p.x.given || !p.y.given) throw MissingOrdinate{};
    return Coord{p.x.value, p.y.value};
}

template <class Range>
CoordList to_coords(const Range& points) {
    CoordList coords;
    coords.reserve(points.size() + 1);  // room for closing a ring
    for (const ReadPoint& p : points) coords.push_back(to_coord(p));
    return coords;
}

CoordList to_ring(const bg::model::ring<ReadPoint>& points) {
    CoordList ring = to_coords(points);
    if (!ring.empty() && !(ring.back() == ring.front())) ring.push_back(ring.front());
    return ring;
}

Polygon to_polygon(const ReadPolygon& read) {
    Polygon polygon;
    polygon.exterior = to_ring(read.outer());
    polygon.interiors.reserve(read.inners().size());
    for (const auto& inner : read.inners()) polygon.interiors.push_back(to_ring(inner));
    return polygon;
}

template <class Model>
Model read_model(std::string_view text) {
    // The reader separates tokens at spaces only; other white space (tabs,
    // line breaks) separates them just as well.
    std::string normalized(text);
    for (char& c : normalized) {
        if (is_blank(c)) c = ' ';
    }
    Model model;
    bg::read_wkt(normalized, model);
    return model;
}

Geometry read_geometry(std::string_view text, int nesting);

// "GEOMETRYCOLLECTION (member, member, ...)": the members are split at the
// commas outside any parentheses and read one by one.
Geometry read_collection(std::string_view text, size_t pos, int nesting) {
    if (nesting >= kMaxCollectionNesting) {
        throw ReadError("geometry collections nested deeper than " +
                        std::to_string(kMaxCollectionNesting) + " levels");
    }
    GeometryCollection collection;
    const bool empty = skip_modifiers(text, pos);
    pos = skip_blanks(text, pos);
    if (!empty) {
        if (pos == text.size() || text[pos] != '(') {
            throw ReadError("expected '(' after GEOMETRYCOLLECTION in '" + excerpt(text) + "'");
        }
        size_t member_start = ++pos;
        int depth = 0;
        // Further collections add one level each, a multi polygon three.
        const int max_depth = kMaxCollectionNesting - nesting - 1 + 3;
        bool closed = false;
        for (; pos < text.size() && !closed; ++pos) {
            const char c = text[pos];
            if (c == '(') {
                // Stops a hopelessly deep text here rather than after reading
                // one nested level after another.
                if (++depth > max_depth) {
                    throw ReadError("parentheses nested deeper than any geometry allows in '" +
                                    excerpt(text) + "'");
                }
            } else if (c == ')' && depth > 0) {
                --depth;
            } else if ((c == ',' || c == ')') && depth == 0) {
                closed = c == ')';
                const std::string_view member = text.substr(member_start, pos - member_start);
                const bool blank_member = skip_blanks(member, 0) == member.size();
                if (blank_member && !(closed && collection.members.empty())) {
                    throw ReadError("empty member in GEOMETRYCOLLECTION '" + excerpt(text) + "'");
                }
                if (!blank_member) {
                    collection.members.push_back(read_geometry(member, nesting + 1));
                }
                member_start = pos + 1;
            }
        }
        if (!closed) {
            throw ReadError("expected ')' to close GEOMETRYCOLLECTION in '" + excerpt(text) + "'");
        }
        pos = skip_blanks(text, pos);
    }
    if (pos != text.size()) {
        throw ReadError("unexpected text after GEOMETRYCOLLECTION in '" + excerpt(text) + "'");
    }
    return Geometry{std::move(collection)};
}

// One geometry of any kind; `nesting` counts the collections that enclose
// `text`.
Geometry read_single(std::string_view text, int nesting) {
    size_t pos = 0;
    const std::string_view keyword = word_at(text, pos);
    if (keyword.empty()) {
        throw ReadError("expected a geometry type such as POINT at the start of '" + excerpt(text) +
                        "'");
    }
    if (same_word(keyword, "POINT")) {
        const auto point = read_model<ReadPoint>(text);
        if (skip_modifiers(text, pos)) return Geometry{MultiPoint{}};
        return Geometry{Point{to_coord(point)}};
    }
    if (same_word(keyword, "LINESTRING")) {
        return Geometry{LineString{to_coords(read_model<ReadLineString>(text))}};
    }
    if (same_word(keyword, "POLYGON")) {
        return Geometry{to_polygon(read_model<ReadPolygon>(text))};
    }
    if (same_word(keyword, "MULTIPOINT")) {
        return Geometry{MultiPoint{to_coords(read_model<ReadMultiPoint>(text))}};
    }
    if (same_word(keyword, "MULTILINESTRING")) {
        MultiLineString multi;
        for (const auto& line : read_model<ReadMultiLineString>(text)) {
            multi.lines.push_back(LineString{to_coords(line)});
        }
        return Geometry{std::move(multi)};
    }
    if (same_word(keyword, "MULTIPOLYGON")) {
        MultiPolygon multi;
        for (const auto& polygon : read_model<ReadMultiPolygon>(text)) {
            multi.polygons.push_back(to_polygon(polygon));
        }
        return Geometry{std::move(multi)};
    }
    if (same_word(keyword, "GEOMETRYCOLLECTION")) return read_collection(text, pos, nesting);
    throw ReadError("unsupported geometry type '" + excerpt(keyword) + "'");
}

Geometry read_geometry(std::string_view text, int nesting) {
    try {
        return read_single(text, nesting);
    } catch (const MissingOrdinate&) {
        throw ReadError("a coordinate needs both x and y in '" + excerpt(text) + "'");
    }
}

}  // namespace

std::optional<Geometry> parse_wkt_geometry(std::string_view text, std::string* error) {
    // The reader's messages are C strings, which would end at a NUL; no WKT
    // holds one.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        if (error) {
            *error = "Invalid WKT: a NUL character at offset " + std::to_string(nul) + " in '" +
                     excerpt(text) + "'";
        }
        return std::nullopt;
    }
    try {
        return read_geometry(text, 0);
    } catch (const std::exception& e) {
        // The reader quotes the text cut at a byte count, maybe inside a character.
        if (error) *error = "Invalid WKT: " + utf8_repaired(e.what());
    } catch (...) {
        rethrow_forced_unwind();
        if (error) *error = "Invalid WKT: unreadable text";
    }
    return std::nullopt;
}

}  // namespace tw::geo
