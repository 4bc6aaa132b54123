// Centroids: a weighted sum per dimension, where areas outrank lines and
// lines outrank points, so that degenerate parts only count when nothing of a
// higher dimension is present.
#include <cmath>

#include "graph/spatial/geometry.h"

namespace tw::geo {
namespace {

// Declared in rising rank, so d > dimension_ picks the higher dimension: areas over lines over
// points.
enum class Dimension : uint8_t { Points, Lines, Areas };

// Holds weighted coordinate sums for only the highest dimension seen so far; the centroid divides
// each sum by the total weight.
class CentroidAccumulator {
  public:
    bool empty() const noexcept { return empty_; }
    bool has_areas() const noexcept { return !empty_ && dimension_ == Dimension::Areas; }
    double weight() const noexcept { return weight_; }

    // A higher dimension replaces everything held, an equal one adds, a lower one is dropped:
    // while holding lines, a point is ignored, and an area discards the lines.
    void combine(Dimension d, double weight, double sum_x, double sum_y) noexcept {
        if (empty_ || d > dimension_) {
            *this = CentroidAccumulator(d, weight, sum_x, sum_y);
        } else if (d == dimension_) {
            weight_ += weight;
            sum_x_ += sum_x;
            sum_y_ += sum_y;
        }
    }
    void combine(const CentroidAccumulator& other) noexcept {
        if (!other.empty_) combine(other.dimension_, other.weight_, other.sum_x_, other.sum_y_);
    }
    // The same ranking with subtraction for equal dimensions: takes holes
    // away from an exterior.
    void subtract(const CentroidAccumulator& other) noexcept {
        if (other.empty_) return;
        if (empty_ || other.dimension_ > dimension_) {
            *this = other;
        } else if (other.dimension_ == dimension_) {
            weight_ -= other.weight_;
            sum_x_ -= other.sum_x_;
            sum_y_ -= other.sum_y_;
        }
    }

    std::optional<Coord> centroid() const noexcept {
        if (empty_) return std::nullopt;
        return Coord{sum_x_ / weight_, sum_y_ / weight_};
    }

    CentroidAccumulator() = default;

  private:
    CentroidAccumulator(Dimension d, double weight, double sum_x, double sum_y) noexcept
        : empty_(false), dimension_(d), weight_(weight), sum_x_(sum_x), sum_y_(sum_y) {}

    // While set, dimension and sums carry no meaning and centroid() returns nothing.
    bool empty_ = true;
    Dimension dimension_ = Dimension::Points;
    double weight_ = 0.0;
    double sum_x_ = 0.0;
    double sum_y_ = 0.0;
};

// Each point weighs one, so points alone give their plain mean.
void add_coordinate(CentroidAccumulator& acc, Coord p) noexcept {
    acc.combine(Dimension::Points, 1.0, p.x, p.y);
}

void linestring_centroid_accumulate(CentroidAccumulator& acc, CoordSpan line) noexcept {
    // Lines would be dropped by combine anyway once areas are held.
    if (acc.has_areas() || line.empty()) return;
    if (line.size() == 1) {
        add_coordinate(acc, line[0]);
        return;
    }
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Coord a = line[i];
        const Coord b = line[i + 1];
        // A zero-length segment counts as a point, which any real segment of the same line then
        // outranks.
        if (a == b) {
            add_coordinate(acc, a);
            continue;
        }
        // Each segment weighs its length at its midpoint: (0,0)-(3,4) adds weight 5 with sums 7.5
        // and 10.
        const double length = std::hypot(a.x - b.x, a.y - b.y);
        acc.combine(Dimension::Lines, length, (a.x + b.x) * 0.5 * length,
                    (a.y + b.y) * 0.5 * length);
    }
}

// Area-weighted centroid of a closed ring: for (0,0),(2,0),(2,2),(0,2),(0,0) the dets are 0,4,4,0,
// so the area is 4, sx and sy are 24, and the centroid is (1,1) with weight 4.
void ring_centroid_accumulate(CentroidAccumulator& acc, CoordSpan ring) noexcept {
    // Coordinates are taken relative to the first one to keep the cross
    // products small for rings far from the origin.
    double area = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    if (ring.size() > 2 && ring.front() == ring.back()) {
        const Coord p0 = ring[0];
        double twice_area = 0.0;
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            const double ax = ring[i].x - p0.x;
            const double ay = ring[i].y - p0.y;
            const double bx = ring[i + 1].x - p0.x;
            const double by = ring[i + 1].y - p0.y;
            const double det = ax * by - ay * bx;
            twice_area += det;
            sx += (ax + bx) * det;
            sy += (ay + by) * det;
        }
        area = 0.5 * twice_area;
        if (area != 0.0) {  // NaN included
            // The sign of area cancels in the division, so both windings give the same centroid,
            // while the weight uses the magnitude.
            const double cx = p0.x + sx / (6.0 * area);
            const double cy = p0.y + sy / (6.0 * area);
            const double weight = std::abs(area);
            acc.combine(Dimension::Areas, weight, cx * weight, cy * weight);
            return;
        }
    }
    // Rings that are open, shorter than three coordinates or of zero area fall back to a point or
    // a line.
    if (ring.empty()) return;
    bool single_point = true;
    for (const Coord& c : ring) {
        if (!(c == ring[0])) {
            single_point = false;
            break;
        }
    }
    if (single_point) {
        add_coordinate(acc, ring[0]);
    } else {
        linestring_centroid_accumulate(acc, ring);
    }
}

void polygon_centroid_accumulate(CentroidAccumulator& acc, const Polygon& polygon) noexcept {
    // Exterior and holes go to separate accumulators so that holes are taken away before anything
    // reaches acc.
    CentroidAccumulator exterior;
    ring_centroid_accumulate(exterior, polygon.exterior);
    CentroidAccumulator holes;
    for (const CoordList& hole : polygon.interiors) ring_centroid_accumulate(holes, hole);
    if (exterior.empty()) return;
    if (!holes.empty()) {
        // Holes of a lower dimension than the exterior, such as degenerate ones, change nothing
        // here.
        exterior.subtract(holes);
        if (exterior.weight() == 0.0) {
            // The holes cover the whole area: what is left is the outline.
            linestring_centroid_accumulate(acc, polygon.exterior);
            return;
        }
    }
    acc.combine(exterior);
}

// Collections feed their members into the caller's accumulator, so that a
// member of a higher dimension outranks the others wherever it stands.
void geometry_centroid_accumulate(CentroidAccumulator& acc, const Geometry& geometry) noexcept {
    struct Visitor {
        CentroidAccumulator& acc;
        void operator()(const Point& p) const noexcept { add_coordinate(acc, p.coord); }
        void operator()(const LineString& l) const noexcept {
            linestring_centroid_accumulate(acc, l.coords);
        }
        void operator()(const Polygon& p) const noexcept { polygon_centroid_accumulate(acc, p); }
        void operator()(const MultiPoint& m) const noexcept {
            for (const Coord& c : m.points) add_coordinate(acc, c);
        }
        void operator()(const MultiLineString& m) const noexcept {
            for (const LineString& l : m.lines) linestring_centroid_accumulate(acc, l.coords);
        }
        void operator()(const MultiPolygon& m) const noexcept {
            for (const Polygon& p : m.polygons) polygon_centroid_accumulate(acc, p);
        }
        // The reader bounds the nesting, and with it this recursion.
        void operator()(const GeometryCollection& c) const noexcept {
            for (const Geometry& member : c.members) geometry_centroid_accumulate(acc, member);
        }
    };
    std::visit(Visitor{acc}, geometry.shape);
}

}  // namespace

// A geometry with nothing to weigh leaves the accumulator empty and so gives no centroid.
std::optional<Coord> geometry_centroid(const Geometry& geometry) {
    CentroidAccumulator acc;
    geometry_centroid_accumulate(acc, geometry);
    return acc.centroid();
}

std::optional<Coord> geometry_centroid_from_wkt(std::string_view text, std::string* error) {
    const std::optional<Geometry> geometry = parse_wkt_geometry(text, error);
    if (!geometry) return std::nullopt;
    std::optional<Coord> centroid = geometry_centroid(*geometry);
    // Only a failed centroid sets this message; a reading failure keeps the reader's own.
    if (!centroid && error) *error = "Could not calculate centroid for geometry";
    return centroid;
}

}  // namespace tw::geo
