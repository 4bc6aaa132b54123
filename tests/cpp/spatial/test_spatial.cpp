// The spatial filter cores over a store and a selection level.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "datatypes/errors.h"
#include "graph/spatial/spatial.h"

namespace tw {
namespace {

using Nodes = std::vector<NodeIndex>;

// A quiet NaN, used for coordinates that the filters must skip.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The field names in latitude, longitude order; the filters read both properties from each node.
constexpr CoordinateFields kLatLon{"latitude", "longitude"};

// Each test gets a fresh DirGraph. The helpers add nodes to it and build levels over those nodes.
class SpatialTest : public ::testing::Test {
  protected:
    DirGraph g;

    // Stores any Value under both coordinate fields, so tests can give text, integers or NaN as
    // coordinates.
    NodeIndex place(Value lat, Value lon) {
        const NodeIndex n = g.add_node(g.intern("Place"), Value::null(), Value::string("p"));
        g.set_node_property(n, g.intern("latitude"), std::move(lat));
        g.set_node_property(n, g.intern("longitude"), std::move(lon));
        return n;
    }
    // A convenience overload that wraps both numbers as float64.
    NodeIndex place(double lat, double lon) {
        return place(Value::float64(lat), Value::float64(lon));
    }
    // Stores the WKT text under geometry on an Area node. The text is not checked here, so broken
    // WKT can be planted.
    NodeIndex shape(std::string_view wkt) {
        const NodeIndex n = g.add_node(g.intern("Area"), Value::null(), Value::string("a"));
        g.set_node_property(n, g.intern("geometry"), Value::string(wkt));
        return n;
    }
    // Builds one group with no parent that holds the given nodes: a plain root selection.
    static SelectionLevel root(Nodes nodes) {
        SelectionLevel level;
        level.add_selection(std::nullopt, std::move(nodes));
        return level;
    }
};

struct CoordinateCase {
    const char* name;
    Value value;
    std::optional<double> expected;
};

class CoordinateFromValue : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(CoordinateFromValue, ReadsNumbersAndNumericText) {
    // nullopt means the value cannot be used as a coordinate.
    EXPECT_EQ(coordinate_from_value(GetParam().value), GetParam().expected);
}

// Numeric kinds convert directly. Text must be a number starting at its first character, including
// exponent and Infinity forms, so a leading space is refused. Booleans, ids, dates and null are
// refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordinateFromValue,
    ::testing::Values(CoordinateCase{"float", Value::float64(1.5), 1.5},
                      CoordinateCase{"int", Value::int64(-7), -7.0},
                      CoordinateCase{"text", Value::string("59.25"), 59.25},
                      CoordinateCase{"text_exponent", Value::string("-1e3"), -1000.0},
                      CoordinateCase{"text_infinity", Value::string("Infinity"),
                                     std::numeric_limits<double>::infinity()},
                      CoordinateCase{"text_leading_space", Value::string(" 59.25"), std::nullopt},
                      CoordinateCase{"text_empty", Value::string(""), std::nullopt},
                      CoordinateCase{"text_word", Value::string("north"), std::nullopt},
                      CoordinateCase{"boolean", Value::boolean(true), std::nullopt},
                      CoordinateCase{"unique_id", Value::unique_id(3), std::nullopt},
                      CoordinateCase{"date", Value::date(0), std::nullopt},
                      CoordinateCase{"null", Value::null(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Haversine, OneDegreeOfLatitudeAndTheNaNTextIsANumber) {
    // One degree of latitude at the equator comes to about 111.19 km.
    EXPECT_DOUBLE_EQ(HaversineFrom(0, 0).distance_km(1, 0), 111.19492664455873);
    EXPECT_DOUBLE_EQ(HaversineFrom(0, 0).distance_km(0, 0), 0.0);
    // The text "NaN" reads as a NaN number rather than being refused, so the NaN skipping
    // elsewhere depends on the value, not on the parse.
    EXPECT_TRUE(std::isnan(*coordinate_from_value(Value::string("NaN"))));
}

TEST_F(SpatialTest, BoundsAreInclusiveAndNeverReordered) {
    const NodeIndex corner = place(10, 20);
    // The text and integer coordinates are read as the numbers 11.5 and 21.
    const NodeIndex inside = place(Value::string("11.5"), Value::int64(21));
    const NodeIndex outside = place(13, 21);
    const NodeIndex nan_lat = place(kNaN, 21);
    const SelectionLevel level = root({corner, inside, outside, nan_lat});
    // The arguments run latitude min, latitude max, then longitude min, longitude max. The corner
    // (10, 20) sits exactly on both minimums and is kept, the NaN latitude is dropped, and the
    // input order is preserved.
    EXPECT_EQ(filter_within_bounds(g, level, kLatLon, 10, 12, 20, 22), (Nodes{corner, inside}));
    // With longitude min 22 above max 20 the range is empty, because the filter does not swap the
    // bounds.
    EXPECT_TRUE(filter_within_bounds(g, level, kLatLon, 10, 12, 22, 20).empty());
}

TEST_F(SpatialTest, NearPointKeepsTheExactRadius) {
    const NodeIndex a = place(3, 4);  // 5 degrees from the origin
    const NodeIndex b = place(1, 0);
    const SelectionLevel level = root({a, b});
    // The plane distance in degrees from (0 0) to (3 4) is exactly 5, so a radius of 5 keeps the
    // point and a radius one double smaller drops it.
    EXPECT_EQ(filter_near_point(g, level, kLatLon, 0, 0, 5.0), (Nodes{a, b}));
    EXPECT_EQ(filter_near_point(g, level, kLatLon, 0, 0, std::nextafter(5.0, 0.0)), (Nodes{b}));
    // A negative radius keeps nothing.
    EXPECT_TRUE(filter_near_point(g, level, kLatLon, 0, 0, -1.0).empty());

    // The great-circle length of one degree of latitude. Node b lies exactly that far away, and a,
    // about five degrees away, lies beyond it.
    const double km = HaversineFrom(0, 0).distance_km(1, 0);
    EXPECT_EQ(filter_near_point_km(g, level, kLatLon, 0, 0, km), (Nodes{b}));
    // A radius one double shorter drops b, so the km radius is inclusive as well.
    EXPECT_TRUE(filter_near_point_km(g, level, kLatLon, 0, 0, std::nextafter(km, 0.0)).empty());
}

TEST_F(SpatialTest, InputIsTheLevelAsItIsWithDuplicatesAndWithoutDeadSlots) {
    const NodeIndex a = place(1, 1);
    const NodeIndex b = place(2, 2);
    // This node is placed and then removed, leaving its index as a dead slot.
    const NodeIndex gone = place(1, 1);
    ASSERT_TRUE(g.remove_node(gone));
    SelectionLevel level;
    // The two groups under parents a and b together list b, gone, b, a and 999, an index with no
    // node.
    level.add_selection(NodeIndex{a}, {b, gone});
    level.add_selection(NodeIndex{b}, {b, a, 999});
    // The listed nodes are read in level order with duplicates kept; the removed node and 999 are
    // skipped.
    EXPECT_EQ(filter_within_bounds(g, level, kLatLon, 0, 5, 0, 5), (Nodes{b, b, a}));

    // Over the same inputs, the latitudes 2, 2 and 1 give a mean of 5/3.
    const auto centroid = selection_centroid(g, level, kLatLon);
    ASSERT_TRUE(centroid);
    EXPECT_DOUBLE_EQ(centroid->lat, 5.0 / 3.0);  // b weighs twice

    // No fallback to the whole graph.
    EXPECT_TRUE(filter_within_bounds(g, SelectionLevel{}, kLatLon, 0, 5, 0, 5).empty());
    // An empty level has no bounds; the filter does not fall back to the whole graph's bounds.
    EXPECT_FALSE(selection_bounds(g, SelectionLevel{}, kLatLon));
}

TEST_F(SpatialTest, BoundsAndCentroidSkipNaNCoordinates) {
    // The first node has a NaN latitude and the second the text "nan" as its longitude. Both are
    // skipped, leaving no bounds and no centroid.
    const SelectionLevel only_nan =
        root({place(kNaN, 1), place(Value::float64(2), Value::string("nan"))});
    EXPECT_FALSE(selection_bounds(g, only_nan, kLatLon));
    EXPECT_FALSE(selection_centroid(g, only_nan, kLatLon));

    // After the NaN node is skipped, the bounds come from (1, 2) and (3, −4), and the centroid is
    // their mean, (2, −1).
    const SelectionLevel mixed = root({place(kNaN, 50), place(1, 2), place(3, -4)});
    const auto bounds = selection_bounds(g, mixed, kLatLon);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->min_lat, 1);
    EXPECT_EQ(bounds->max_lat, 3);
    EXPECT_EQ(bounds->min_lon, -4);
    EXPECT_EQ(bounds->max_lon, 2);
    const auto centroid = selection_centroid(g, mixed, kLatLon);
    ASSERT_TRUE(centroid);
    EXPECT_EQ(centroid->lat, 2);
    EXPECT_EQ(centroid->lon, -1);
}

TEST_F(SpatialTest, UnknownFieldKeepsNothing) {
    const SelectionLevel level = root({place(1, 1)});
    // A field missing from the node, such as lat here, keeps nothing rather than raising an error.
    EXPECT_TRUE(filter_within_bounds(g, level, {"lat", "longitude"}, 0, 5, 0, 5).empty());
    EXPECT_TRUE(filter_contains_point(g, level, "nowhere", 1, 1).empty());
}

TEST_F(SpatialTest, ContainsPointTestsThePolygonsOfEachKind) {
    const NodeIndex square = shape("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    const NodeIndex multi =
        shape("MULTIPOLYGON (((20 20, 21 20, 21 21, 20 20)), ((0 0, 4 0, 4 4, 0 4)))");
    const NodeIndex collection = shape(
        "GEOMETRYCOLLECTION (POINT (7 7), GEOMETRYCOLLECTION (POLYGON ((0 0, 3 0, 3 3, 0 3))))");
    const NodeIndex line = shape("LINESTRING (0 0, 10 10)");
    const NodeIndex bad = shape("POLYGON ((0 0, 10 0");
    const NodeIndex not_text = place(1, 1);
    g.set_node_property(not_text, g.intern("geometry"), Value::int64(5));
    // The level mixes a polygon, a multipolygon, a nested collection, a line string, broken WKT
    // and an integer geometry. The last three match no query, not even (7 7), which lies on the
    // line string.
    const SelectionLevel level = root({square, multi, collection, line, bad, not_text});
    // x = lon, y = lat
    EXPECT_EQ(filter_contains_point(g, level, "geometry", 2, 1),
              (Nodes{square, multi, collection}));
    // The query lies on an edge of the multipolygon's second ring, and a boundary point is not
    // contained. The collection's 3 by 3 square does not reach it.
    EXPECT_EQ(filter_contains_point(g, level, "geometry", 4, 1), (Nodes{square}));  // on edges
    // The collection's point member contains nothing.
    EXPECT_EQ(filter_contains_point(g, level, "geometry", 7, 7), (Nodes{square}));
    // The query sits on an edge of the big square and outside every other shape, so nothing
    // contains it.
    EXPECT_TRUE(filter_contains_point(g, level, "geometry", 0, 5).empty());
}

TEST_F(SpatialTest, NearPointFromWktUsesTheCentroidAndSkipsWhatHasNone) {
    const NodeIndex square = shape("POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))");  // centroid (1, 1)
    // The mean of its two points is (1, 1), the same as the square's centroid.
    const NodeIndex collection = shape("GEOMETRYCOLLECTION (POINT (0 1), POINT (2 1))");
    const NodeIndex empty = shape("GEOMETRYCOLLECTION EMPTY");
    const NodeIndex bad = shape("nonsense");
    // The empty collection has no centroid and the nonsense text does not read; both are skipped
    // instead of failing the call.
    const SelectionLevel level = root({square, collection, empty, bad});
    // Both centroids lie exactly this far from the origin, so this radius keeps both of them, and
    // a radius one double shorter keeps neither.
    const double km = HaversineFrom(0, 0).distance_km(1, 1);
    EXPECT_EQ(filter_near_point_km_from_wkt(g, level, "geometry", 0, 0, km),
              (Nodes{square, collection}));
    EXPECT_TRUE(
        filter_near_point_km_from_wkt(g, level, "geometry", 0, 0, std::nextafter(km, 0.0)).empty());
}

TEST_F(SpatialTest, IntersectsRefusesABadQueryBeforeLookingAtNodes) {
    try {
        // The broken query throws even over an empty level, so the error comes from the query
        // itself and not from any node.
        filter_intersects_geometry(g, SelectionLevel{}, "geometry", "POLYGON ((0 0");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Value);
        EXPECT_EQ(std::string(e.what()).rfind("Invalid WKT: ", 0), 0u) << e.what();
    }
    const NodeIndex line = shape("LINESTRING (0 0, 2 2)");
    const NodeIndex far = shape("POINT (9 9)");
    const SelectionLevel level = root({line, far});
    // The point (1 1) lies on the line from (0 0) to (2 2) and far from (9 9).
    EXPECT_EQ(filter_intersects_geometry(g, level, "geometry", "POINT (1 1)"), (Nodes{line}));
}

TEST(ApplySpatialResult, ReplacesTheWholeSelectionAndLeavesTheReceiver) {
    GraphRecord receiver;
    // The receiver is given two levels and a plan step, none of which may carry over into the
    // result.
    receiver.selection->current_level().add_selection(std::nullopt, {1, 2});
    receiver.selection->levels.emplace_back();
    receiver.selection->current_level().add_selection(NodeIndex{1}, {3});
    receiver.selection->add_plan_step(PlanStep("TYPE_FILTER", "Place", 2));

    const GraphRecord result = apply_spatial_result(receiver, {3, 3}, "NEAR_POINT");
    EXPECT_EQ(result.inner, receiver.inner);  // the store is shared
    // The result keeps a single level with one parentless group that holds the nodes as given,
    // duplicates included.
    ASSERT_EQ(result.selection->levels.size(), 1u);
    const auto& groups = result.selection->levels[0].groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups[0].parent.has_value());
    EXPECT_EQ(groups[0].nodes, (Nodes{3, 3}));
    // No operations carry over from the receiver's levels.
    EXPECT_TRUE(result.selection->levels[0].operations.empty());
    // The plan is replaced by a single step named by the given label, with the node count; the
    // count is 2 here because 3 appears twice.
    EXPECT_EQ(explain_plan(result.selection->execution_plan), "NEAR_POINT (2 nodes)");
    EXPECT_EQ(result.selection->execution_plan[0].estimated_rows, 2u);

    // The receiver's own selection is untouched: it still has two levels and its old plan.
    EXPECT_EQ(receiver.selection->levels.size(), 2u);
    EXPECT_EQ(explain_plan(receiver.selection->execution_plan), "TYPE_FILTER Place (2 nodes)");

    const GraphRecord empty = apply_spatial_result(receiver, {}, "WITHIN_BOUNDS");
    // An empty result still produces one root group with no nodes, rather than no groups at all.
    ASSERT_EQ(empty.selection->levels[0].groups().size(), 1u);  // one empty root group
    EXPECT_TRUE(empty.selection->levels[0].groups()[0].nodes.empty());
    EXPECT_EQ(explain_plan(empty.selection->execution_plan), "WITHIN_BOUNDS (0 nodes)");
}

}  // namespace
}  // namespace tw
