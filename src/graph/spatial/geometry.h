// A small planar geometry kernel over WKT text: reading, the position of a
// point against rings and polygons, intersection tests and centroids.
//
// All arithmetic is planar on doubles; callers put longitude in x and
// latitude in y. Every operation except the two that read text is total:
// NaN and infinite coordinates are not refused, they simply follow the float
// comparisons (a NaN coordinate is never equal to anything).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw::geo {

struct Coord {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Coord&) const = default;
};

using CoordList = std::vector<Coord>;
using CoordSpan = std::span<const Coord>;

struct Point {
    Coord coord;
};
struct LineString {
    CoordList coords;
};
// Every non-empty ring that the reader produces is closed (last == first).
struct Polygon {
    CoordList exterior;
    std::vector<CoordList> interiors;
};
struct MultiPoint {
    CoordList points;
};
struct MultiLineString {
    std::vector<LineString> lines;
};
struct MultiPolygon {
    std::vector<Polygon> polygons;
};
struct Geometry;
struct GeometryCollection {
    std::vector<Geometry> members;
};

struct Geometry {
    std::variant<Point, LineString, Polygon, MultiPoint, MultiLineString, MultiPolygon,
                 GeometryCollection>
        shape;
};

struct Segment {
    Coord start;
    Coord end;
};

struct Rect {
    double min_x, min_y, max_x, max_y;
};

enum class Orientation : int8_t { Clockwise = -1, Collinear = 0, CounterClockwise = 1 };
enum class PointPosition : uint8_t { Interior, Boundary, Exterior };

// Collections nested deeper than this are refused by the reader.
inline constexpr int kMaxCollectionNesting = 32;

// ---- reading (geometry_wkt.cpp) ----
// The geometry of a WKT text, or nothing with "Invalid WKT: {reason}" stored
// in *error (when given). Only x and y of each coordinate are kept, rings are
// closed, and "POINT EMPTY" reads as an empty MultiPoint.
std::optional<Geometry> parse_wkt_geometry(std::string_view text, std::string* error = nullptr);

// ---- centroids (geometry_centroid.cpp) ----
// Every kind weighs its parts of the highest dimension present: areas by
// area, else lines by length, else points by count; a collection weighs all
// its members' parts together by the same rule. None for a geometry without
// points, lines or areas to weigh (an empty one).
std::optional<Coord> geometry_centroid(const Geometry& geometry);
// The centroid of a WKT text; on failure *error receives the reader's message
// or "Could not calculate centroid for geometry".
std::optional<Coord> geometry_centroid_from_wkt(std::string_view text,
                                                std::string* error = nullptr);

// ---- predicates (geometry.cpp) ----
// The exact sign of (a - c) x (b - c); positive is counter-clockwise.
Orientation orientation(Coord a, Coord b, Coord c) noexcept;

std::optional<Rect> coords_bounding_rect(CoordSpan coords) noexcept;
// Strict: boxes that touch are not disjoint; false when either list is empty.
bool bounding_rects_disjoint(CoordSpan a, CoordSpan b) noexcept;

PointPosition coord_position_in_ring(Coord p, CoordSpan ring) noexcept;
PointPosition point_position_in_polygon(Coord p, const Polygon& polygon) noexcept;
// Strictly inside: a point on the outer boundary or a hole's boundary is not.
bool polygon_contains_point(const Polygon& polygon, Coord p) noexcept;
// Inside or on the boundary (the outer ring's or a hole's): the point shares a
// point with the polygon, as a segment ending on an edge does.
bool polygon_meets_point(const Polygon& polygon, Coord p) noexcept;

// Segments include their end points.
bool line_intersects_line(Segment s, Segment t) noexcept;
bool linestring_intersects_line(CoordSpan line, Segment s) noexcept;
bool linestring_intersects_linestring(CoordSpan a, CoordSpan b) noexcept;
bool polygon_intersects_line(const Polygon& polygon, Segment s) noexcept;
bool linestring_intersects_polygon(CoordSpan line, const Polygon& polygon) noexcept;
bool polygon_intersects_polygon(const Polygon& node, const Polygon& query) noexcept;

// Whether the two share a point, boundaries included: multi kinds and
// collections match when any pair of members matches; a point meets a line
// string when it lies on one of its segments (an end included), and a polygon
// when it lies inside or on its boundary, a hole's edge included (a point
// strictly inside a hole is outside the polygon).
bool geometries_intersect(const Geometry& node, const Geometry& query) noexcept;
// Whether a polygon of the geometry (a polygon, a member of a multipolygon or
// of a collection at any depth) holds the point strictly inside.
bool geometry_contains_point(const Geometry& geometry, Coord p) noexcept;

}  // namespace tw::geo
