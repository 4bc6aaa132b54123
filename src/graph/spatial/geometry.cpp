// Orientation, point position and intersection tests of the planar kernel.
#include "graph/spatial/geometry.h"

#include <boost/geometry/geometries/register/point.hpp>
#include <boost/geometry/strategy/cartesian/side_robust.hpp>
#include <cmath>

// Registers Coord as a Cartesian point so that Boost's side_robust strategy can take it directly.
BOOST_GEOMETRY_REGISTER_POINT_2D(tw::geo::Coord, double, boost::geometry::cs::cartesian, x, y)

namespace tw::geo {
namespace {

// Relative error bound of the floating-point determinant: when the estimate
// is at least this fraction of |detleft + detright|, its sign is exact.
constexpr double kOrientationErrorBound = 3.3306690621773724e-16;

// A NaN compares false both ways, so it falls through to Collinear.
Orientation sign_of(double det) noexcept {
    if (det > 0) return Orientation::CounterClockwise;
    if (det < 0) return Orientation::Clockwise;
    return Orientation::Collinear;  // zero, or NaN from non-finite input
}

bool all_finite(Coord a, Coord b, Coord c) noexcept {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) &&
           std::isfinite(c.x) && std::isfinite(c.y);
}

// Adaptive-precision evaluation of the same determinant: exact in sign for
// finite input. Non-finite input has no exact value; it counts as collinear,
// as the float comparisons of the fast path would have it.
Orientation exact_orientation(Coord a, Coord b, Coord c) noexcept {
    // The robust predicate is given only finite input. Infinities and NaN get the same answer the
    // fast path would have given.
    if (!all_finite(a, b, c)) return Orientation::Collinear;
    using ExactSide = boost::geometry::strategy::side::side_robust<
        double, boost::geometry::strategy::side::fp_equals_policy, 3>;
    // side_robust evaluates the determinant with expanding precision. Its sign follows the same
    // convention as orientation(), positive meaning counter-clockwise.
    const int side = ExactSide::apply(a, b, c);
    return side > 0 ? Orientation::CounterClockwise
                    : (side < 0 ? Orientation::Clockwise : Orientation::Collinear);
}

// v between the two bounds, inclusive, in either order.
bool between(double v, double a, double b) noexcept {
    // Both comparisons are inclusive, so an end value counts as between.
    return (a <= v && v <= b) || (b <= v && v <= a);
}

bool in_segment_box(Coord p, Segment s) noexcept {
    return between(p.x, s.start.x, s.end.x) && between(p.y, s.start.y, s.end.y);
}

// The box spanned by the two ends, built like coords_bounding_rect.
Rect segment_rect(Segment s) noexcept {
    // Starts from the first end and widens with the second, so a zero-length segment gives a
    // point-sized box.
    Rect r{s.start.x, s.start.y, s.start.x, s.start.y};
    if (s.end.x < r.min_x) r.min_x = s.end.x;
    if (s.end.x > r.max_x) r.max_x = s.end.x;
    if (s.end.y < r.min_y) r.min_y = s.end.y;
    if (s.end.y > r.max_y) r.max_y = s.end.y;
    return r;
}

// Only strict comparisons are used, so boxes that merely share an edge or corner count as
// overlapping.
bool rects_disjoint(const Rect& a, const Rect& b) noexcept {
    return a.max_x < b.min_x || a.max_y < b.min_y || a.min_x > b.max_x || a.min_y > b.max_y;
}

}  // namespace

// The sign of the cross product of (a-c) and (b-c). For example, a=(0,0), b=(1,0), c=(0,1) gives
// detleft 0 and detright -1, so det is 1, which is CounterClockwise.
Orientation orientation(Coord a, Coord b, Coord c) noexcept {
    const double detleft = (a.x - c.x) * (b.y - c.y);
    const double detright = (a.y - c.y) * (b.x - c.x);
    const double det = detleft - detright;
    // When the rounded det is large against the magnitude of its terms, its sign is trusted.
    // Otherwise, as with nearly collinear points, the exact path decides. Both terms being zero
    // passes the filter as Collinear.
    if (std::abs(det) >= kOrientationErrorBound * std::abs(detleft + detright)) return sign_of(det);
    return exact_orientation(a, b, c);
}

// Empty input has no box. A single coordinate gives a degenerate box. A NaN coordinate never wins
// a comparison, so it leaves the box unchanged.
std::optional<Rect> coords_bounding_rect(CoordSpan coords) noexcept {
    if (coords.empty()) return std::nullopt;
    Rect r{coords[0].x, coords[0].y, coords[0].x, coords[0].y};
    for (const Coord& c : coords.subspan(1)) {
        if (c.x < r.min_x) r.min_x = c.x;
        if (c.x > r.max_x) r.max_x = c.x;
        if (c.y < r.min_y) r.min_y = c.y;
        if (c.y > r.max_y) r.max_y = c.y;
    }
    return r;
}

// When either side is empty there is no box to compare, so the result is "not disjoint" and
// callers go on to the full test.
bool bounding_rects_disjoint(CoordSpan a, CoordSpan b) noexcept {
    const auto ra = coords_bounding_rect(a);
    const auto rb = coords_bounding_rect(b);
    return ra && rb && rects_disjoint(*ra, *rb);
}

bool line_intersects_line(Segment s, Segment t) noexcept {
    // A zero-length s touches t only if it lies on t's line and within t's box.
    if (s.start == s.end) {
        return orientation(t.start, t.end, s.start) == Orientation::Collinear &&
               in_segment_box(s.start, t);
    }
    const Orientation o1 = orientation(s.start, s.end, t.start);
    const Orientation o2 = orientation(s.start, s.end, t.end);
    // The ends of t lie on different sides of s's line, or exactly one lies on it. They cross only
    // if s's ends are split by t's line in the same way.
    if (o1 != o2) {
        return orientation(t.start, t.end, s.start) != orientation(t.start, t.end, s.end);
    }
    // Both segments lie on one line. They overlap if one of t's ends is inside s, or if s lies
    // within t, which the check on s.end covers. For example, s=(0,0)-(4,0) and t=(1,0)-(2,0) meet
    // through t.start.
    if (o1 == Orientation::Collinear) {
        return in_segment_box(t.start, s) || in_segment_box(t.end, s) || in_segment_box(s.end, t);
    }
    return false;
}

// Winding number over the edges between consecutive entries. No closing edge is added, so a ring
// only closes if its last coordinate repeats the first.
PointPosition coord_position_in_ring(Coord p, CoordSpan ring) noexcept {
    if (ring.empty()) return PointPosition::Exterior;
    // A one-point ring is treated as a bare point: boundary only on an exact match.
    if (ring.size() == 1) return ring[0] == p ? PointPosition::Boundary : PointPosition::Exterior;
    int winding = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const Coord a = ring[i];
        const Coord b = ring[i + 1];
        // Written as the two upward/downward cases so that a NaN ordinate,
        // which satisfies neither, skips the edge.
        if (a.y <= p.y) {
            // Upward edge: it counts when p lies strictly left of it. An edge ending exactly at
            // p's height is not counted here, so a vertex at that height is counted once, not
            // twice.
            if (!(b.y >= p.y)) continue;
            const Orientation o = orientation(a, b, p);
            if (o == Orientation::CounterClockwise && b.y != p.y) {
                ++winding;
            } else if (o == Orientation::Collinear && between(p.x, a.x, b.x)) {
                return PointPosition::Boundary;
            }
        } else if (a.y > p.y) {
            // Downward edge: p lying to its right subtracts one.
            if (!(b.y <= p.y)) continue;
            const Orientation o = orientation(a, b, p);
            if (o == Orientation::Clockwise) {
                --winding;
            } else if (o == Orientation::Collinear && between(p.x, a.x, b.x)) {
                return PointPosition::Boundary;
            }
        }
    }
    // For the square (0,0),(2,0),(2,2),(0,2),(0,0) and p=(1,1), only the edge from (2,0) to (2,2)
    // counts, giving winding 1, which is Interior.
    return winding != 0 ? PointPosition::Interior : PointPosition::Exterior;
}

PointPosition point_position_in_polygon(Coord p, const Polygon& polygon) noexcept {
    // An empty exterior ring encloses nothing.
    if (polygon.exterior.empty()) return PointPosition::Exterior;
    const PointPosition outer = coord_position_in_ring(p, polygon.exterior);
    // Holes matter only for points strictly inside the exterior.
    if (outer != PointPosition::Interior) return outer;
    for (const CoordList& hole : polygon.interiors) {
        switch (coord_position_in_ring(p, hole)) {
            case PointPosition::Exterior:
                continue;
            case PointPosition::Boundary:
                return PointPosition::Boundary;
            case PointPosition::Interior:
                // Strictly inside a hole is outside the polygon, while on a hole's edge is
                // Boundary.
                return PointPosition::Exterior;
        }
    }
    return PointPosition::Interior;
}

// The boundary is excluded here.
bool polygon_contains_point(const Polygon& polygon, Coord p) noexcept {
    return point_position_in_polygon(p, polygon) == PointPosition::Interior;
}

// The boundary is included here, unlike polygon_contains_point.
bool polygon_meets_point(const Polygon& polygon, Coord p) noexcept {
    return point_position_in_polygon(p, polygon) != PointPosition::Exterior;
}

bool linestring_intersects_line(CoordSpan line, Segment s) noexcept {
    const auto box = coords_bounding_rect(line);
    // Box prefilter. An empty line has no box and gives false. A one-coordinate line passes the
    // filter but has no segments, so it also gives false.
    if (!box || rects_disjoint(*box, segment_rect(s))) return false;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line_intersects_line(Segment{line[i], line[i + 1]}, s)) return true;
    }
    return false;
}

bool linestring_intersects_linestring(CoordSpan a, CoordSpan b) noexcept {
    if (bounding_rects_disjoint(a, b)) return false;
    // Each segment of a is tested against all of b, which applies b's box filter again.
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        if (linestring_intersects_line(b, Segment{a[i], a[i + 1]})) return true;
    }
    return false;
}

bool polygon_intersects_line(const Polygon& polygon, Segment s) noexcept {
    // Crossing or touching any ring...
    if (linestring_intersects_line(polygon.exterior, s)) return true;
    for (const CoordList& hole : polygon.interiors) {
        if (linestring_intersects_line(hole, s)) return true;
    }
    // With no exterior ring, nothing can lie inside, and all rings were already tested.
    if (polygon.exterior.empty()) return false;
    // ...or lying inside without touching one (here the boundary counts).
    return point_position_in_polygon(s.start, polygon) != PointPosition::Exterior ||
           point_position_in_polygon(s.end, polygon) != PointPosition::Exterior;
}

// The prefilter uses only the exterior's box. The holes lie within it, so no crossing is lost.
bool linestring_intersects_polygon(CoordSpan line, const Polygon& polygon) noexcept {
    if (bounding_rects_disjoint(line, polygon.exterior)) return false;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (polygon_intersects_line(polygon, Segment{line[i], line[i + 1]})) return true;
    }
    return false;
}

// Query rings reaching into node cover crossings and a query lying inside node. The final check on
// node's exterior covers node lying wholly inside query.
bool polygon_intersects_polygon(const Polygon& node, const Polygon& query) noexcept {
    if (bounding_rects_disjoint(node.exterior, query.exterior)) return false;
    if (linestring_intersects_polygon(query.exterior, node)) return true;
    for (const CoordList& hole : query.interiors) {
        if (linestring_intersects_polygon(hole, node)) return true;
    }
    return linestring_intersects_polygon(node.exterior, query);
}

namespace {

// A single-part shape borrowed from a geometry: a point, a line string or a
// polygon.
using Part = std::variant<Coord, CoordSpan, const Polygon*>;

// Both operands are single parts. Each of the nine type pairings is handled by an overload below.
bool parts_intersect(const Part& node, const Part& query) noexcept {
    struct Visitor {
        // Two points meet only on exact coordinate equality.
        bool operator()(Coord a, Coord b) const noexcept { return a == b; }
        bool operator()(Coord p, CoordSpan line) const noexcept {
            // The point becomes a zero-length segment. line_intersects_line then tests whether it
            // is collinear with a line segment and within that segment's box.
            return linestring_intersects_line(line, Segment{p, p});
        }
        bool operator()(CoordSpan line, Coord p) const noexcept {
            return linestring_intersects_line(line, Segment{p, p});
        }
        bool operator()(Coord p, const Polygon* polygon) const noexcept {
            return polygon_meets_point(*polygon, p);
        }
        bool operator()(const Polygon* polygon, Coord p) const noexcept {
            return polygon_meets_point(*polygon, p);
        }
        bool operator()(CoordSpan a, CoordSpan b) const noexcept {
            return linestring_intersects_linestring(a, b);
        }
        bool operator()(CoordSpan line, const Polygon* polygon) const noexcept {
            return linestring_intersects_polygon(line, *polygon);
        }
        bool operator()(const Polygon* polygon, CoordSpan line) const noexcept {
            return linestring_intersects_polygon(line, *polygon);
        }
        bool operator()(const Polygon* a, const Polygon* b) const noexcept {
            return polygon_intersects_polygon(*a, *b);
        }
    };
    // Two-variant visit picks the overload matching both alternatives at once.
    return std::visit(Visitor{}, node, query);
}

// Calls fn(Part) for each single part of the geometry, members of multi kinds
// and collections included, until fn returns true; returns whether it did.
template <class Fn>
bool any_part(const Geometry& geometry, const Fn& fn) {
    // Holds fn by reference and copies nothing from the geometry. Parts point into the geometry's
    // own storage and are valid only during the call.
    struct Visitor {
        const Fn& fn;
        bool operator()(const Point& p) const { return fn(Part{p.coord}); }
        bool operator()(const LineString& l) const { return fn(Part{CoordSpan(l.coords)}); }
        bool operator()(const Polygon& p) const { return fn(Part{&p}); }
        bool operator()(const MultiPoint& m) const {
            for (const Coord& c : m.points) {
                if (fn(Part{c})) return true;
            }
            return false;
        }
        bool operator()(const MultiLineString& m) const {
            for (const LineString& l : m.lines) {
                if (fn(Part{CoordSpan(l.coords)})) return true;
            }
            return false;
        }
        bool operator()(const MultiPolygon& m) const {
            for (const Polygon& p : m.polygons) {
                if (fn(Part{&p})) return true;
            }
            return false;
        }
        bool operator()(const GeometryCollection& c) const {
            for (const Geometry& member : c.members) {
                // Collections recurse, so nested collections are flattened too. An empty multi or
                // collection yields no part and gives false.
                if (any_part(member, fn)) return true;
            }
            return false;
        }
    };
    return std::visit(Visitor{fn}, geometry.shape);
}

}  // namespace

// Tests every pairing of a node part with a query part and stops at the first that meets.
bool geometries_intersect(const Geometry& node, const Geometry& query) noexcept {
    return any_part(node, [&query](const Part& n) {
        return any_part(query, [&n](const Part& q) { return parts_intersect(n, q); });
    });
}

bool geometry_contains_point(const Geometry& geometry, Coord p) noexcept {
    return any_part(geometry, [p](const Part& part) {
        // Only polygon parts can contain a point. Points and lines never do, and a point on a
        // polygon's boundary does not count.
        const auto* polygon = std::get_if<const Polygon*>(&part);
        return polygon && polygon_contains_point(**polygon, p);
    });
}

}  // namespace tw::geo
