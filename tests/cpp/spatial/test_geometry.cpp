// The planar geometry kernel: WKT reading, orientation, point position,
// intersections and centroids.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graph/spatial/geometry.h"

namespace tw::geo {
namespace {

// Parses with the same entry point the production code uses. On failure it records a non-fatal
// failure that names both the text and the reader's message, so one bad case does not hide the
// others. It then returns an empty MultiPoint. A caller that goes on to std::get another kind gets
// std::bad_variant_access, which gtest reports as a failure of that test.
Geometry read(const std::string& wkt) {
    std::string error;
    auto geometry = parse_wkt_geometry(wkt, &error);
    EXPECT_TRUE(geometry.has_value()) << wkt << ": " << error;
    // The fallback is what POINT EMPTY reads as, so a failed read behaves like an empty geometry
    // in the checks that follow rather than like some real shape.
    return geometry ? std::move(*geometry) : Geometry{MultiPoint{}};
}

// Wraps innermost in levels collection keywords and closes them all at the end. For example,
// levels 2 gives GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT (1 2))), and levels 0 gives the
// innermost text alone. The text is built in a loop, so even a depth of 100000 costs the test no
// recursion.
std::string nested_collections(int levels, const char* innermost = "POINT (1 2)") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "GEOMETRYCOLLECTION (";
    text += innermost;
    // Appends exactly levels closing parentheses, one for each opening that the loop added.
    text.append(static_cast<size_t>(levels), ')');
    return text;
}

// ---------------------------------------------------------------- reading

TEST(WktReader, ReadsEachKindKeepingOnlyXAndY) {
    // A lowercase keyword and a Z tag are both accepted, and the third ordinate is read and then
    // dropped, leaving Coord{1, 2}.
    const Geometry point = read("point z (1 2 3)");
    ASSERT_TRUE(std::holds_alternative<Point>(point.shape));
    EXPECT_EQ(std::get<Point>(point.shape).coord, (Coord{1, 2}));

    // Tabs and newlines separate tokens just like spaces do. A four-ordinate coordinate (1 1 5 6)
    // is accepted, and only its first two numbers are kept.
    const Geometry line = read("LINESTRING\t(0 0,\n1 1 5 6)");
    ASSERT_TRUE(std::holds_alternative<LineString>(line.shape));
    EXPECT_EQ(std::get<LineString>(line.shape).coords, (CoordList{{0, 0}, {1, 1}}));

    // Each member of a MULTIPOINT may sit in its own parentheses, and both members are counted.
    const Geometry multi = read("MULTIPOINT ((1 2), (3 4))");
    ASSERT_TRUE(std::holds_alternative<MultiPoint>(multi.shape));
    EXPECT_EQ(std::get<MultiPoint>(multi.shape).points.size(), 2u);

    // The second polygon's ring is unclosed, since 6 6 does not return to 5 5, yet it is still
    // read as a member.
    const Geometry polygons = read("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6)))");
    ASSERT_TRUE(std::holds_alternative<MultiPolygon>(polygons.shape));
    EXPECT_EQ(std::get<MultiPolygon>(polygons.shape).polygons.size(), 2u);
}

TEST(WktReader, ClosesRingsButNotLineStrings) {
    // The three-coordinate exterior is closed by repeating its first coordinate, which gives four
    // coordinates, while the interior ring keeps the closing coordinate it already has.
    const Geometry polygon = read("POLYGON ((0 0, 4 0, 4 4), (1 1, 2 1, 2 2, 1 1))");
    const auto& p = std::get<Polygon>(polygon.shape);
    EXPECT_EQ(p.exterior, (CoordList{{0, 0}, {4, 0}, {4, 4}, {0, 0}}));
    ASSERT_EQ(p.interiors.size(), 1u);
    EXPECT_EQ(p.interiors[0].size(), 4u);  // already closed: nothing appended

    // A line string is never closed: its three coordinates stay three, whereas a ring with the
    // same text would grow to four.
    const Geometry line = read("LINESTRING (0 0, 4 0, 4 4)");
    EXPECT_EQ(std::get<LineString>(line.shape).coords.size(), 3u);
}

TEST(WktReader, EmptyForms) {
    // POINT EMPTY is read as a MultiPoint with no points rather than as a Point, so code that
    // switches on the kind must expect a MultiPoint here.
    const Geometry point = read("POINT EMPTY");
    ASSERT_TRUE(std::holds_alternative<MultiPoint>(point.shape));
    EXPECT_TRUE(std::get<MultiPoint>(point.shape).points.empty());

    // The other EMPTY forms keep their own kind and simply have empty contents, unlike POINT.
    EXPECT_TRUE(std::get<LineString>(read("LINESTRING EMPTY").shape).coords.empty());
    EXPECT_TRUE(std::get<Polygon>(read("POLYGON EMPTY").shape).exterior.empty());
    EXPECT_TRUE(
        std::get<GeometryCollection>(read("GEOMETRYCOLLECTION EMPTY").shape).members.empty());
}

TEST(WktReader, CollectionsHoldTheirMembersInOrder) {
    // A nested collection stays a single member that holds its own members. Nothing is flattened,
    // and the outer order of point, collection, polygon is kept.
    const Geometry g = read(
        "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (LINESTRING (0 0, 1 1)), "
        "POLYGON ((0 0, 1 0, 1 1, 0 0)))");
    const auto& members = std::get<GeometryCollection>(g.shape).members;
    ASSERT_EQ(members.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Point>(members[0].shape));
    const auto& inner = std::get<GeometryCollection>(members[1].shape).members;
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<LineString>(inner[0].shape));
    EXPECT_TRUE(std::holds_alternative<Polygon>(members[2].shape));
}

TEST(WktReader, NestingIsBounded) {
    // Exactly kMaxCollectionNesting levels are accepted.
    EXPECT_TRUE(parse_wkt_geometry(nested_collections(kMaxCollectionNesting)).has_value());
    // At the limit, a MULTIPOLYGON innermost still reads, so its own three levels of ring
    // parentheses do not count toward the collection nesting limit.
    EXPECT_TRUE(parse_wkt_geometry(
        nested_collections(kMaxCollectionNesting, "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))")));
    std::string error;
    // One level past the limit fails, and the message names the depth rule.
    EXPECT_FALSE(parse_wkt_geometry(nested_collections(kMaxCollectionNesting + 1), &error));
    EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
    // Far deeper than any stack would allow for naive recursion.
    EXPECT_FALSE(parse_wkt_geometry(nested_collections(100000)));
}

TEST(WktReader, NeverReadsPastTheGivenText) {
    // Two points sit back to back in one buffer, so the character right after an 11-character view
    // is real text. The reader must stop at the end of the view, not at the end of the string.
    const std::string buffer = "POINT (1 2)POINT (3 4)";
    // The first 11 characters are exactly POINT (1 2), which reads on its own.
    const auto first = parse_wkt_geometry(std::string_view(buffer).substr(0, 11));
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<Point>(first->shape).coord, (Coord{1, 2}));
    // The closing parenthesis lies just outside the view.
    EXPECT_FALSE(parse_wkt_geometry(std::string_view(buffer).substr(0, 10)));
}

// Each parameter is a text the reader must refuse.
class WktReaderRefuses : public ::testing::TestWithParam<std::string> {};

TEST_P(WktReaderRefuses, WithTheInvalidWktMessage) {
    std::string error;
    // A failure is reported both by an empty result and through the error out-parameter.
    EXPECT_FALSE(parse_wkt_geometry(GetParam(), &error));
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the prefix.
    EXPECT_EQ(error.rfind("Invalid WKT: ", 0), 0u) << error;
    // The prefix alone is not enough; some detail must follow it.
    EXPECT_GT(error.size(), std::string("Invalid WKT: ").size());
}

// The cases cover empty and blank text, too few and too many ordinates, trailing text, coordinates
// after EMPTY, unknown kinds, unbalanced parentheses at either end, and a trailing comma. The last
// string is built with an explicit length of 12, so the NUL byte and the characters after it are
// part of the text. Built from a plain char pointer, it would end at the NUL and give POINT (1.
INSTANTIATE_TEST_SUITE_P(
    BadTexts, WktReaderRefuses,
    ::testing::Values("", "   ", "POINT (1)", "POINT ()", "POINT (1 2", "POINT (1 2) x",
                      "POINT (a b)", "POINT (1 2 3 4 5)", "POINT EMPTY (1 2)",
                      "TRIANGLE ((0 0, 1 0, 0 1, 0 0))", "BOX (0 0, 1 1)", "CIRCLE",
                      "LINESTRING (0 0, 1)", "POLYGON ((0 0, 1 0, 1 1)", "GEOMETRYCOLLECTION",
                      "GEOMETRYCOLLECTION (POINT (1 2),)", "GEOMETRYCOLLECTION (POINT (1 2)",
                      "GEOMETRYCOLLECTION (POINT (1 2)))", "GEOMETRYCOLLECTION (SQUARE (1 2))",
                      std::string("POINT (1\0 2)", 12)));

// ------------------------------------------------------------ orientation

TEST(Orientation, PlainCases) {
    // Going from (0 0) through (1 0) to (0 1) turns left, which is counterclockwise; swapping the
    // last two points makes it clockwise.
    EXPECT_EQ(orientation({0, 0}, {1, 0}, {0, 1}), Orientation::CounterClockwise);
    EXPECT_EQ(orientation({0, 0}, {0, 1}, {1, 0}), Orientation::Clockwise);
    EXPECT_EQ(orientation({0, 0}, {1, 1}, {2, 2}), Orientation::Collinear);
    // A NaN ordinate yields Collinear rather than either turn, so a caller that branches on a
    // strict turn treats NaN input as no turn.
    EXPECT_EQ(orientation({0, 0}, {1, 1}, {NAN, 2}), Orientation::Collinear);
}

// On the line through (12, 12) and (24, 24) the determinant for a first point
// (0.5 + i u, 0.5 + j u), u = 2^-53, is exactly 12 (j - i) u, but a.x - 24 and
// a.y - 24 round to the same double, so the float estimate is 0 and only the
// exact predicate can tell the sides apart.
TEST(Orientation, ExactSignWhereTheFloatEstimateCannotDecide) {
    // u is the spacing of doubles in [0.5, 1), so each 0.5 + i u with i below 8 is a distinct
    // double that is represented exactly.
    const double u = std::ldexp(1.0, -53);
    const Coord b{12, 12};
    const Coord c{24, 24};
    int undecided = 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Coord a{0.5 + i * u, 0.5 + j * u};
            // This is the plain double determinant, computed the way a caller without an exact
            // predicate would compute it.
            const double estimate = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
            // Counts the cells where the points are not collinear, yet the estimate is zero.
            if (estimate == 0.0 && i != j) ++undecided;
            // The expected turn follows from the sign of the exact determinant 12 (j - i) u:
            // positive means counterclockwise, negative means clockwise, and the diagonal is
            // collinear.
            const Orientation expected = j > i   ? Orientation::CounterClockwise
                                         : j < i ? Orientation::Clockwise
                                                 : Orientation::Collinear;
            EXPECT_EQ(orientation(a, b, c), expected) << i << ", " << j;
        }
    }
    // Without at least one such cell, every check above could pass using the float estimate alone.
    EXPECT_GT(undecided, 0);
}

// ----------------------------------------------------------- point position

struct PositionCase {
    // The query coordinate, together with the position the ring or polygon must report for it.
    Coord p;
    PointPosition expected;
};

class SquareRingPosition : public ::testing::TestWithParam<PositionCase> {};

// The same square is given both counterclockwise and clockwise. Each case must come out the same
// for both, so no answer may depend on the winding.
TEST_P(SquareRingPosition, EitherWindingGivesTheSameAnswer) {
    const CoordList ccw{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    const CoordList cw{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}};
    EXPECT_EQ(coord_position_in_ring(GetParam().p, ccw), GetParam().expected);
    EXPECT_EQ(coord_position_in_ring(GetParam().p, cw), GetParam().expected);
}

// Points on the line through an edge but beyond the square are exterior, as is a point one double
// above the top edge. A NaN ordinate is exterior, not boundary.
INSTANTIATE_TEST_SUITE_P(
    Cases, SquareRingPosition,
    ::testing::Values(PositionCase{{2, 2}, PointPosition::Interior},
                      PositionCase{{5, 2}, PointPosition::Exterior},
                      PositionCase{{2, 0}, PointPosition::Boundary},   // bottom edge
                      PositionCase{{4, 2}, PointPosition::Boundary},   // right edge
                      PositionCase{{2, 4}, PointPosition::Boundary},   // top edge
                      PositionCase{{0, 3}, PointPosition::Boundary},   // left edge
                      PositionCase{{0, 0}, PointPosition::Boundary},   // vertex
                      PositionCase{{4, 4}, PointPosition::Boundary},   // vertex
                      PositionCase{{-1, 0}, PointPosition::Exterior},  // on the bottom line
                      PositionCase{{5, 4}, PointPosition::Exterior},   // on the top line
                      PositionCase{{2, std::nextafter(4.0, 5.0)}, PointPosition::Exterior},
                      PositionCase{{2, NAN}, PointPosition::Exterior}));

TEST(RingPosition, RayThroughAVertex) {
    // The vertex (4 2) lies at the height of the first three queries, and (0 0) at the height of
    // the last one, so every query is level with a vertex. Even so, (1 2) must be interior and (5
    // 2) exterior.
    const CoordList triangle{{0, 0}, {4, 2}, {0, 4}, {0, 0}};
    EXPECT_EQ(coord_position_in_ring({1, 2}, triangle), PointPosition::Interior);
    EXPECT_EQ(coord_position_in_ring({5, 2}, triangle), PointPosition::Exterior);
    EXPECT_EQ(coord_position_in_ring({4, 2}, triangle), PointPosition::Boundary);
    EXPECT_EQ(coord_position_in_ring({-1, 0}, triangle), PointPosition::Exterior);
}

TEST(RingPosition, DegenerateRings) {
    // An empty ring contains nothing. A one-coordinate ring acts as that single point: its own
    // coordinate is boundary, and anything else is exterior.
    EXPECT_EQ(coord_position_in_ring({0, 0}, CoordList{}), PointPosition::Exterior);
    EXPECT_EQ(coord_position_in_ring({1, 1}, CoordList{{1, 1}}), PointPosition::Boundary);
    EXPECT_EQ(coord_position_in_ring({1, 2}, CoordList{{1, 1}}), PointPosition::Exterior);
}

class PolygonWithHolePosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PolygonWithHolePosition, HolesAreOutsideAndTheirEdgesAreBoundary) {
    // The aggregate order is the exterior ring, then the list of interior rings. Here that is a 10
    // by 10 square with a 2 by 2 hole spanning 4 to 6 on both axes.
    const Polygon polygon{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
                          {{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}}};
    EXPECT_EQ(point_position_in_polygon(GetParam().p, polygon), GetParam().expected);
    // polygon_contains_point is true only for Interior, so boundary points, including those on a
    // hole's edge, are not contained.
    EXPECT_EQ(polygon_contains_point(polygon, GetParam().p),
              GetParam().expected == PointPosition::Interior);
}

// (4 5) lies on the hole's left edge, (6 6) on one of its corners, and (10 5) on the outer right
// edge.
INSTANTIATE_TEST_SUITE_P(Cases, PolygonWithHolePosition,
                         ::testing::Values(PositionCase{{2, 2}, PointPosition::Interior},
                                           PositionCase{{5, 5}, PointPosition::Exterior},
                                           PositionCase{{4, 5}, PointPosition::Boundary},
                                           PositionCase{{6, 6}, PointPosition::Boundary},
                                           PositionCase{{10, 5}, PointPosition::Boundary},
                                           PositionCase{{11, 5}, PointPosition::Exterior}));

TEST(PolygonPosition, EmptyExteriorIsOutside) {
    // A default Polygon, which has no exterior coordinates, reports the origin as exterior.
    EXPECT_EQ(point_position_in_polygon({0, 0}, Polygon{}), PointPosition::Exterior);
}

// ----------------------------------------------------------- intersections

struct SegmentCase {
    // The name becomes the test's suffix through the lambda in the instantiation.
    const char* name;
    Segment s;
    Segment t;
    bool expected;
};

class SegmentIntersection : public ::testing::TestWithParam<SegmentCase> {};

// Each pair is checked in both argument orders, so the answer must be symmetric.
TEST_P(SegmentIntersection, InBothOrders) {
    EXPECT_EQ(line_intersects_line(GetParam().s, GetParam().t), GetParam().expected);
    EXPECT_EQ(line_intersects_line(GetParam().t, GetParam().s), GetParam().expected);
}

// A segment whose two ends coincide acts as a point. It meets a segment it lies on, misses a
// segment whose end it lies beyond, and meets an equal point. Collinear segments meet when they
// overlap, touch at one end, or one contains the other; they miss only when there is a gap between
// them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentIntersection,
    ::testing::Values(SegmentCase{"crossing", {{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, true},
                      SegmentCase{"shared_end", {{0, 0}, {1, 1}}, {{1, 1}, {2, 0}}, true},
                      SegmentCase{"t_junction", {{0, 0}, {2, 0}}, {{1, 0}, {1, 5}}, true},
                      SegmentCase{"apart", {{0, 0}, {1, 1}}, {{0, 2}, {1, 3}}, false},
                      SegmentCase{"line_of_t_misses", {{0, 0}, {2, 0}}, {{3, -1}, {3, 1}}, false},
                      SegmentCase{"collinear_overlap", {{0, 0}, {2, 0}}, {{1, 0}, {3, 0}}, true},
                      SegmentCase{"collinear_touch", {{0, 0}, {1, 0}}, {{1, 0}, {3, 0}}, true},
                      SegmentCase{"collinear_contained", {{0, 0}, {4, 0}}, {{1, 0}, {2, 0}}, true},
                      SegmentCase{"collinear_apart", {{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, false},
                      SegmentCase{"point_on", {{1, 1}, {1, 1}}, {{0, 0}, {2, 2}}, true},
                      SegmentCase{"point_past_end", {{3, 3}, {3, 3}}, {{0, 0}, {2, 2}}, false},
                      SegmentCase{"points_equal", {{3, 3}, {3, 3}}, {{3, 3}, {3, 3}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundingRects, StrictDisjointness) {
    // This rectangle spans 0 to 1 on both axes.
    const CoordList a{{0, 0}, {1, 1}};
    EXPECT_FALSE(bounding_rects_disjoint(a, CoordList{{1, 1}, {2, 2}}));  // corner touch
    // A gap of 0.5 on x is enough for disjointness, even though the y ranges overlap.
    EXPECT_TRUE(bounding_rects_disjoint(a, CoordList{{1.5, 0}, {2, 1}}));
    // An empty list has no rectangle, and the pair is reported as not disjoint, so a false result
    // does not by itself mean the rectangles overlap.
    EXPECT_FALSE(bounding_rects_disjoint(a, CoordList{}));
    // Empty coordinates give no rectangle at all.
    EXPECT_FALSE(coords_bounding_rect(CoordList{}).has_value());
}

struct IntersectCase {
    const char* name;
    // These WKT texts are passed as the first and second argument of geometries_intersect.
    const char* node;
    const char* query;
    bool expected;
};

class GeometryIntersection : public ::testing::TestWithParam<IntersectCase> {};

// Only the node-then-query order is checked here; the boundary cases further down check both
// orders.
TEST_P(GeometryIntersection, ByKindPair) {
    EXPECT_EQ(geometries_intersect(read(GetParam().node), read(GetParam().query)),
              GetParam().expected);
}

// An axis-aligned square from 0 to 4 on both axes.
constexpr const char* kSquare = "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))";
// A 10 by 10 square with a square hole from 4 to 6 on both axes. Points and shapes strictly inside
// the hole are outside the polygon.
constexpr const char* kSquareWithHole =
    "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (4 4, 6 4, 6 6, 4 6, 4 4))";

// A polygon inside another intersects whichever role it takes. A line whose two ends both lie
// outside a polygon still intersects it by crossing. A one-coordinate line intersects nothing, not
// even a point or a line through its coordinate. Multi kinds and collections intersect when any
// member does, however deeply nested. Empty forms intersect nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryIntersection,
    ::testing::Values(
        IntersectCase{"points_equal", "POINT (1 2)", "POINT (1 2)", true},
        IntersectCase{"points_differ", "POINT (1 2)", "POINT (1 3)", false},
        IntersectCase{"point_inside", "POINT (1 1)", kSquare, true},
        IntersectCase{"polygon_contains", kSquare, "POINT (1 1)", true},
        IntersectCase{"point_on_edge", "POINT (4 1)", kSquare, true},
        IntersectCase{"point_in_hole", kSquareWithHole, "POINT (5 5)", false},
        IntersectCase{"squares_share_edge", kSquare, "POLYGON ((4 0, 8 0, 8 4, 4 4, 4 0))", true},
        IntersectCase{"squares_apart", kSquare, "POLYGON ((5 0, 8 0, 8 4, 5 4, 5 0))", false},
        IntersectCase{"square_inside", kSquare, "POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", true},
        IntersectCase{"square_around", "POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", kSquare, true},
        IntersectCase{"square_in_hole", kSquareWithHole,
                      "POLYGON ((4.5 4.5, 5.5 4.5, 5.5 5.5, 4.5 5.5, 4.5 4.5))", false},
        IntersectCase{"line_crosses_polygon", "LINESTRING (-1 2, 5 2)", kSquare, true},
        IntersectCase{"line_inside_polygon", kSquare, "LINESTRING (1 1, 2 2)", true},
        IntersectCase{"line_outside_polygon", "LINESTRING (5 5, 6 6)", kSquare, false},
        IntersectCase{"line_in_hole", "LINESTRING (4.5 5, 5.5 5)", kSquareWithHole, false},
        IntersectCase{"lines_cross", "LINESTRING (0 0, 2 2)", "LINESTRING (0 2, 2 0)", true},
        IntersectCase{"lines_apart", "LINESTRING (0 0, 1 0)", "LINESTRING (0 1, 1 1)", false},
        IntersectCase{"one_coordinate_line", "LINESTRING (1 1)", "LINESTRING (1 1, 2 2)", false},
        // A point on a line string, by the degenerate-segment rule.
        IntersectCase{"point_on_line", "POINT (1 1)", "LINESTRING (0 0, 2 2)", true},
        IntersectCase{"line_through_point", "LINESTRING (0 0, 2 2, 4 0)", "POINT (2 2)", true},
        IntersectCase{"point_beside_line", "POINT (1 1.5)", "LINESTRING (0 0, 2 2)", false},
        IntersectCase{"point_past_line_end", "POINT (3 3)", "LINESTRING (0 0, 2 2)", false},
        IntersectCase{"point_vs_one_coordinate_line", "POINT (1 1)", "LINESTRING (1 1)", false},
        // Multi kinds and collections by their members.
        IntersectCase{"multipoint_one_inside", "MULTIPOINT (9 9, 1 1)", kSquare, true},
        IntersectCase{"multipoint_none_inside", "MULTIPOINT (9 9, 5 4)", kSquare, false},
        IntersectCase{"multipolygon_vs_point",
                      "MULTIPOLYGON (((10 10, 11 10, 11 11, 10 10)), ((0 0, 4 0, 4 4, 0 4, 0 0)))",
                      "POINT (1 1)", true},
        IntersectCase{"multilinestring_vs_line", "MULTILINESTRING ((5 5, 6 6), (0 0, 2 2))",
                      "LINESTRING (0 2, 2 0)", true},
        IntersectCase{"query_multipolygon", "POINT (1 1)",
                      "MULTIPOLYGON (((10 10, 11 10, 11 11, 10 10)), ((0 0, 4 0, 4 4, 0 4, 0 0)))",
                      true},
        IntersectCase{"collection_member_crosses",
                      "GEOMETRYCOLLECTION (POINT (9 9), LINESTRING (-1 2, 5 2))", kSquare, true},
        IntersectCase{"nested_collection_member", kSquare,
                      "GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT (2 2)))", true},
        IntersectCase{"collection_misses", "GEOMETRYCOLLECTION (POINT (9 9))", kSquare, false},
        IntersectCase{"empty_point", "POINT EMPTY", kSquare, false},
        IntersectCase{"empty_collection", kSquare, "GEOMETRYCOLLECTION EMPTY", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Boundaries belong to every kind: whatever touches an edge, a corner or a
// hole's edge intersects, whichever side is the node.
class BoundaryIntersection : public ::testing::TestWithParam<IntersectCase> {};

// Each pair is evaluated with the node on either side, and both outcomes must agree.
TEST_P(BoundaryIntersection, InBothDirections) {
    const Geometry a = read(GetParam().node);
    const Geometry b = read(GetParam().query);
    EXPECT_EQ(geometries_intersect(a, b), GetParam().expected);
    EXPECT_EQ(geometries_intersect(b, a), GetParam().expected);
}

// The outline of kSquareWithHole without its hole.
constexpr const char* kTen = "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))";

// Corners, edges and the slanted edge count: (1.5 0.5) lies on the side from (0 0) to (3 1), where
// y is x / 3. The double just above 10 falls outside. A hole's edges and corners count, but its
// inside does not. Lines count when they end at a corner, run along an edge, or reach a hole's
// edge. Polygons count when they share only a corner. For the two collections, the single shared
// point is (10 10): the corner of one collection's polygon and the other's point member.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundaryIntersection,
    ::testing::Values(
        IntersectCase{"point_on_corner", "POINT (0 0)", kTen, true},
        IntersectCase{"point_on_far_corner", "POINT (10 10)", kTen, true},
        IntersectCase{"point_on_edge", "POINT (5 0)", kTen, true},
        IntersectCase{"point_on_slanted_edge", "POINT (1.5 0.5)", "POLYGON ((0 0, 3 0, 3 1, 0 0))",
                      true},
        IntersectCase{"point_just_outside_edge", "POINT (10.000000000000002 5)", kTen, false},
        IntersectCase{"point_on_hole_edge", "POINT (5 4)", kSquareWithHole, true},
        IntersectCase{"point_on_hole_corner", "POINT (6 6)", kSquareWithHole, true},
        IntersectCase{"point_inside_hole", "POINT (5 5)", kSquareWithHole, false},
        IntersectCase{"point_on_query_corner", "POINT (5 5)", "POLYGON ((5 5, 8 5, 8 8, 5 8, 5 5))",
                      true},
        IntersectCase{"multipoint_one_on_corner", "MULTIPOINT ((0 0), (50 50))", kTen, true},
        IntersectCase{"multipoint_all_outside", "MULTIPOINT ((50 50), (10 11))", kTen, false},
        IntersectCase{
            "point_on_multipolygon_member_edge", "POINT (21 20)",
            "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((20 20, 22 20, 22 22, 20 22, 20 20)))", true},
        IntersectCase{"collection_point_on_edge", "GEOMETRYCOLLECTION (POINT (10 5))", kTen, true},
        IntersectCase{"nested_multipoint_on_hole_edge",
                      "GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (MULTIPOINT ((6 5))))",
                      kSquareWithHole, true},
        IntersectCase{"collections_meet_at_corner",
                      "GEOMETRYCOLLECTION (POINT (50 50), POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0)))",
                      "GEOMETRYCOLLECTION (LINESTRING (20 20, 30 30), POINT (10 10))", true},
        IntersectCase{"point_on_line_end", "POINT (2 2)", "LINESTRING (0 0, 2 2)", true},
        IntersectCase{"point_on_line_middle", "POINT (1 1)", "LINESTRING (0 0, 2 2)", true},
        IntersectCase{"point_past_line_end", "POINT (3 3)", "LINESTRING (0 0, 2 2)", false},
        IntersectCase{"lines_share_an_end", "LINESTRING (0 0, 1 1)", "LINESTRING (1 1, 2 0)", true},
        IntersectCase{"line_to_corner", "LINESTRING (-5 -5, 0 0)", kTen, true},
        IntersectCase{"line_along_edge", "LINESTRING (2 0, 4 0)", kTen, true},
        IntersectCase{"line_in_hole_to_its_edge", "LINESTRING (5 5, 6 5)", kSquareWithHole, true},
        IntersectCase{"line_inside_hole", "LINESTRING (4.5 5, 5.5 5)", kSquareWithHole, false},
        IntersectCase{"polygons_share_a_corner", "POLYGON ((10 10, 12 10, 12 12, 10 12, 10 10))",
                      kTen, true},
        IntersectCase{"polygon_in_hole_on_its_edge", "POLYGON ((4 4, 5 4, 5 5, 4 5, 4 4))",
                      kSquareWithHole, true},
        IntersectCase{"polygon_inside_hole",
                      "POLYGON ((4.5 4.5, 5.5 4.5, 5.5 5.5, 4.5 5.5, 4.5 4.5))", kSquareWithHole,
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- centroids

struct CentroidCase {
    // The centroid to expect, or nullopt where none can be calculated.
    const char* name;
    const char* wkt;
    std::optional<Coord> expected;
};

class Centroid : public ::testing::TestWithParam<CentroidCase> {};

TEST_P(Centroid, OfWkt) {
    const auto centroid = geometry_centroid_from_wkt(GetParam().wkt);
    // Presence must match first. When it does not, ASSERT stops the test before the dereference
    // below.
    ASSERT_EQ(centroid.has_value(), GetParam().expected.has_value());
    if (centroid) {
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so quotients such as 28.0 / 12.0
        // need not be bit-exact.
        EXPECT_DOUBLE_EQ(centroid->x, GetParam().expected->x);
        EXPECT_DOUBLE_EQ(centroid->y, GetParam().expected->y);
    }
}

// A hole subtracts its own area and centroid: (16 × (2, 2) − 4 × (1, 1)) / (16 − 4) gives 28/12 on
// each axis. Areas outrank lines, and lines outrank points. Lines weigh by length, so 2 × (1, 0)
// plus 4 × (0, 4), divided by 6, gives (2/6, 16/6). A zero-area polygon counts as its outline's
// segments. Lengths 2, 2 and 4 at x 1, 3 and 2, plus the line's length 2 at (11, 10), give x 38/10
// = 3.8 and y 20/10 = 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Centroid,
    ::testing::Values(
        CentroidCase{"square", "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))", Coord{0.5, 0.5}},
        CentroidCase{"unclosed_square", "POLYGON ((0 0, 1 0, 1 1, 0 1))", Coord{0.5, 0.5}},
        CentroidCase{"far_from_origin",
                     "POLYGON ((1000000 1000000, 1000002 1000000, 1000002 1000002, "
                     "1000000 1000002))",
                     Coord{1000001, 1000001}},
        CentroidCase{"segment_midpoint", "LINESTRING (0 0, 2 4)", Coord{1, 2}},
        CentroidCase{"repeated_point_loses_to_lines", "LINESTRING (0 0, 0 0, 2 0)", Coord{1, 0}},
        CentroidCase{"only_repeated_points", "LINESTRING (3 3, 3 3)", Coord{3, 3}},
        CentroidCase{"zero_area_polygon", "POLYGON ((0 0, 2 0, 4 0, 0 0))", Coord{2, 0}},
        CentroidCase{"all_vertices_equal", "POLYGON ((3 4, 3 4, 3 4, 3 4))", Coord{3, 4}},
        CentroidCase{"hole_weighs_against",
                     "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), (0 0, 2 0, 2 2, 0 2, 0 0))",
                     Coord{28.0 / 12.0, 28.0 / 12.0}},
        CentroidCase{"hole_covers_all",
                     "POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0), (0 0, 2 0, 2 2, 0 2, 0 0))", Coord{1, 1}},
        CentroidCase{"multipolygon_area_wins",
                     "MULTIPOLYGON (((0 0, 1 0, 2 0, 0 0)), ((10 10, 12 10, 12 12, 10 12, 10 10)))",
                     Coord{11, 11}},
        CentroidCase{"multilinestring", "MULTILINESTRING ((0 0, 2 0), (0 2, 0 6))",
                     Coord{2.0 / 6.0, 16.0 / 6.0}},
        CentroidCase{"point", "POINT (3 4)", Coord{3, 4}},
        CentroidCase{"multipoint_mean", "MULTIPOINT (0 0, 2 4, 4 2)", Coord{2, 2}},
        // Collections weigh their members' parts of the highest dimension.
        CentroidCase{"collection_of_a_square",
                     "GEOMETRYCOLLECTION (POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0)))", Coord{2, 2}},
        CentroidCase{"collection_of_points",
                     "GEOMETRYCOLLECTION (POINT (0 0), POINT (3 0), MULTIPOINT ((0 3), (1 1)))",
                     Coord{1, 1}},
        CentroidCase{"collection_of_lines",
                     "GEOMETRYCOLLECTION (LINESTRING (0 0, 2 0), MULTILINESTRING ((0 2, 0 6)))",
                     Coord{2.0 / 6.0, 16.0 / 6.0}},
        CentroidCase{"collection_areas_by_area",
                     "GEOMETRYCOLLECTION (POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0)), "
                     "MULTIPOLYGON (((10 0, 14 0, 14 4, 10 4, 10 0))))",
                     Coord{196.0 / 20.0, 36.0 / 20.0}},
        CentroidCase{"collection_area_outranks_lines_and_points",
                     "GEOMETRYCOLLECTION (POINT (100 100), LINESTRING (50 50, 60 50), "
                     "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0)), POINT (-100 7))",
                     Coord{2, 2}},
        CentroidCase{"collection_lines_outrank_points",
                     "GEOMETRYCOLLECTION (POINT (100 100), LINESTRING (0 0, 2 0), "
                     "LINESTRING (0 4, 2 4))",
                     Coord{1, 2}},
        CentroidCase{"nested_collection_members_count",
                     "GEOMETRYCOLLECTION (POINT (7 7), GEOMETRYCOLLECTION (LINESTRING (0 0, 2 0)))",
                     Coord{1, 0}},
        CentroidCase{
            "zero_area_polygon_counts_as_its_outline",
            "GEOMETRYCOLLECTION (POLYGON ((0 0, 2 0, 4 0, 0 0)), LINESTRING (10 10, 12 10))",
            Coord{3.8, 2}},
        CentroidCase{"zero_area_polygon_loses_to_an_area",
                     "GEOMETRYCOLLECTION (POLYGON ((0 0, 2 0, 4 0, 0 0)), "
                     "POLYGON ((10 10, 12 10, 12 12, 10 12, 10 10)))",
                     Coord{11, 11}},
        CentroidCase{"collection_with_an_empty_member",
                     "GEOMETRYCOLLECTION (POINT EMPTY, POINT (1 2))", Coord{1, 2}},
        CentroidCase{"empty_collection", "GEOMETRYCOLLECTION EMPTY", std::nullopt},
        CentroidCase{"collection_of_empty_members",
                     "GEOMETRYCOLLECTION (POINT EMPTY, GEOMETRYCOLLECTION EMPTY, LINESTRING EMPTY)",
                     std::nullopt},
        CentroidCase{"empty_point", "POINT EMPTY", std::nullopt},
        CentroidCase{"empty_multipoint", "MULTIPOINT EMPTY", std::nullopt},
        CentroidCase{"empty_linestring", "LINESTRING EMPTY", std::nullopt},
        CentroidCase{"empty_polygon", "POLYGON EMPTY", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader's own message comes through with its prefix. A text that reads but yields no centroid
// gets this fixed message instead, and the second call overwrites whatever the first left in
// error.
TEST(CentroidErrors, ReaderMessagePassesThroughAndMissingCentroidIsNamed) {
    std::string error;
    EXPECT_FALSE(geometry_centroid_from_wkt("POINT (1", &error));
    EXPECT_EQ(error.rfind("Invalid WKT: ", 0), 0u) << error;
    EXPECT_FALSE(geometry_centroid_from_wkt("GEOMETRYCOLLECTION EMPTY", &error));
    EXPECT_EQ(error, "Could not calculate centroid for geometry");
}

}  // namespace
}  // namespace tw::geo
