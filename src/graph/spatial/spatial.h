// Spatial filters and read-outs over the current selection level.
//
// Positions come from node properties: two properties holding latitude and
// longitude in degrees, or one holding WKT text (x = longitude, y =
// latitude). The level is read exactly as it is, group by group and with
// duplicates; an empty level is an empty input, never the whole graph. A
// node whose position cannot be read is left out silently.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datatypes/value.h"
#include "graph/query/graph_record.h"
#include "graph/query/selection.h"
#include "graph/store/dir_graph.h"

namespace tw {

// A number from a Float64, an Int64 or a String holding exactly a decimal
// number (or inf/infinity/nan); nothing from any other value.
std::optional<double> coordinate_from_value(const Value& value) noexcept;

// Great-circle distances from one centre on a sphere of radius 6371 km.
class HaversineFrom {
  public:
    HaversineFrom(double center_lat, double center_lon) noexcept;
    double distance_km(double lat, double lon) const noexcept;

  private:
    double center_lat_;
    double center_lon_;
    double cos_center_lat_;
};

struct CoordinateFields {
    std::string_view lat;
    std::string_view lon;
};

std::vector<NodeIndex> filter_within_bounds(const DirGraph& graph, const SelectionLevel& level,
                                            CoordinateFields fields, double min_lat, double max_lat,
                                            double min_lon, double max_lon);
std::vector<NodeIndex> filter_near_point(const DirGraph& graph, const SelectionLevel& level,
                                         CoordinateFields fields, double center_lat,
                                         double center_lon, double max_distance);
std::vector<NodeIndex> filter_near_point_km(const DirGraph& graph, const SelectionLevel& level,
                                            CoordinateFields fields, double center_lat,
                                            double center_lon, double max_distance_km);
std::vector<NodeIndex> filter_near_point_km_from_wkt(const DirGraph& graph,
                                                     const SelectionLevel& level,
                                                     std::string_view geometry_field,
                                                     double center_lat, double center_lon,
                                                     double max_distance_km);
std::vector<NodeIndex> filter_contains_point(const DirGraph& graph, const SelectionLevel& level,
                                             std::string_view geometry_field, double lat,
                                             double lon);
// Throws value_error("Invalid WKT: ...") when `query_wkt` does not read,
// before any node is looked at.
std::vector<NodeIndex> filter_intersects_geometry(const DirGraph& graph,
                                                  const SelectionLevel& level,
                                                  std::string_view geometry_field,
                                                  std::string_view query_wkt);

struct LatLonBounds {
    double min_lat, max_lat, min_lon, max_lon;
};
struct LatLon {
    double lat, lon;
};
// Over the nodes whose two coordinates are numbers other than NaN; nothing
// when there is none.
std::optional<LatLonBounds> selection_bounds(const DirGraph& graph, const SelectionLevel& level,
                                             CoordinateFields fields);
std::optional<LatLon> selection_centroid(const DirGraph& graph, const SelectionLevel& level,
                                         CoordinateFields fields);

// One spatial filter with its arguments, for running it as a chain step.
struct WithinBounds {
    static constexpr const char* kStepName = "WITHIN_BOUNDS";
    CoordinateFields fields;
    double min_lat, max_lat, min_lon, max_lon;
};
struct NearPoint {
    static constexpr const char* kStepName = "NEAR_POINT";
    CoordinateFields fields;
    double center_lat, center_lon, max_distance;
};
struct NearPointKm {
    static constexpr const char* kStepName = "NEAR_POINT_KM";
    CoordinateFields fields;
    double center_lat, center_lon, max_distance_km;
};
struct NearPointKmFromWkt {
    static constexpr const char* kStepName = "NEAR_POINT_KM_WKT";
    std::string_view geometry_field;
    double center_lat, center_lon, max_distance_km;
};
struct ContainsPoint {
    static constexpr const char* kStepName = "CONTAINS_POINT";
    std::string_view geometry_field;
    double lat, lon;
};
struct IntersectsGeometry {
    static constexpr const char* kStepName = "INTERSECTS_GEOMETRY";
    std::string_view geometry_field;
    std::string_view query_wkt;
};
using SpatialFilter = std::variant<WithinBounds, NearPoint, NearPointKm, NearPointKmFromWkt,
                                   ContainsPoint, IntersectsGeometry>;

// Runs `filter` over the receiver's current level and returns the record of
// apply_spatial_result, its plan step named by the filter's kStepName.
GraphRecord spatial_filter_step(const GraphRecord& receiver, const SpatialFilter& filter);

// The record a spatial filter returns: a copy of `receiver` whose selection is
// new, with one level holding `kept` as its root group and a plan of the one
// step `step_name` (estimated = actual = kept count).
GraphRecord apply_spatial_result(const GraphRecord& receiver, std::vector<NodeIndex> kept,
                                 std::string step_name);

}  // namespace tw
