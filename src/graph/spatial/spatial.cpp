/*
 * Filters the nodes of a selection level by position and summarises their positions as bounds or a
 * mean. Positions come either from two properties read as latitude and longitude numbers, or from
 * a WKT text property handed to the geometry kernel. Each filter walks the level through
 * for_each_live_entry and collects the kept node indexes, which apply_spatial_result turns into a
 * new selection step. spatial_filter_step sends a SpatialFilter variant to its matching filter and
 * names the step after that alternative's kStepName. The kernel puts longitude in x and latitude
 * in y, so the WKT filters swap the two when they meet the latitude-first API.
 */
#include "graph/spatial/spatial.h"

#include <cmath>
#include <memory>
#include <type_traits>

#include "datatypes/errors.h"
#include "datatypes/value_ops.h"
#include "graph/query/chain_step.h"
#include "graph/query/retrieval.h"
#include "graph/spatial/geometry.h"

namespace tw {
namespace {

// π/180, used as a multiplier.
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kEarthRadiusKm = 6371.0;

// Resolves the two property names once per filter, so the walk only looks up property values by
// id.
class CoordinateReader {
  public:
    CoordinateReader(const DirGraph& graph, CoordinateFields fields)
        : graph_(graph), lat_(graph.find_name(fields.lat)), lon_(graph.find_name(fields.lon)) {}

    // False when no node can have both properties.
    bool usable() const noexcept { return lat_ && lon_; }

    // No position when either property is missing or is not a number by coordinate_from_value; NaN
    // passes through as a number here.
    std::optional<LatLon> read(NodeIndex n) const {
        const Value* lat = graph_.node_property(n, *lat_);
        if (!lat) return std::nullopt;
        const Value* lon = graph_.node_property(n, *lon_);
        if (!lon) return std::nullopt;
        const auto lat_number = coordinate_from_value(*lat);
        const auto lon_number = coordinate_from_value(*lon);
        if (!lat_number || !lon_number) return std::nullopt;
        return LatLon{*lat_number, *lon_number};
    }

  private:
    const DirGraph& graph_;
    std::optional<NameId> lat_;
    std::optional<NameId> lon_;
};

// Keeps the entries whose two coordinates are numbers that pass keep(lat, lon).
template <class Keep>
std::vector<NodeIndex> filter_by_coordinates(const DirGraph& graph, const SelectionLevel& level,
                                             CoordinateFields fields, Keep&& keep) {
    // Empty when either name is unknown to the graph, since then no node can hold the pair.
    std::vector<NodeIndex> kept;
    const CoordinateReader reader(graph, fields);
    if (!reader.usable()) return kept;
    // node_count is an upper bound, so the vector never grows during the walk.
    kept.reserve(level.node_count());
    for_each_live_entry(graph, level, [&](NodeIndex n) {
        const auto position = reader.read(n);
        if (position && keep(position->lat, position->lon)) kept.push_back(n);
        return true;
    });
    return kept;
}

// Keeps the entries whose `field` is a String that passes keep(text).
template <class Keep>
std::vector<NodeIndex> filter_by_wkt(const DirGraph& graph, const SelectionLevel& level,
                                     std::string_view field, Keep&& keep) {
    std::vector<NodeIndex> kept;
    // An unknown property name keeps nothing, as above.
    const auto name = graph.find_name(field);
    if (!name) return kept;
    kept.reserve(level.node_count());
    // Reading a WKT text takes microseconds: millions of them run for
    // seconds, and the walk counts them as work.
    for_each_live_entry(graph, level, [&](NodeIndex n) {
        const Value* value = graph.node_property(n, *name);
        // Values of any other kind are skipped, not reported.
        if (value && value->kind() == ValueKind::String && keep(value->as_string())) {
            kept.push_back(n);
        }
        return true;
    });
    return kept;
}

// Calls fn(lat, lon) for every entry whose coordinates are both numbers other
// than NaN.
template <class Fn>
void for_each_valid_position(const DirGraph& graph, const SelectionLevel& level,
                             CoordinateFields fields, Fn&& fn) {
    const CoordinateReader reader(graph, fields);
    if (!reader.usable()) return;
    for_each_live_entry(graph, level, [&](NodeIndex n) {
        const auto position = reader.read(n);
        // NaN is dropped here because it would spoil the min/max and sums of the callers;
        // infinities are kept.
        if (position && !std::isnan(position->lat) && !std::isnan(position->lon)) {
            fn(position->lat, position->lon);
        }
        return true;
    });
}

}  // namespace

// Integers widen to double; strings go through the same strict float parser as WKT numbers, so
// "12.5" counts and "abc" gives nothing.
std::optional<double> coordinate_from_value(const Value& value) noexcept {
    switch (value.kind()) {
        case ValueKind::Float64:
            return value.as_float64();
        case ValueKind::Int64:
            return static_cast<double>(value.as_int64());
        case ValueKind::String:
            return parse_float_text(value.as_string());
        default:
            return std::nullopt;
    }
}

// The cosine of the centre's latitude is computed once and reused for every node.
HaversineFrom::HaversineFrom(double center_lat, double center_lon) noexcept
    : center_lat_(center_lat),
      center_lon_(center_lon),
      cos_center_lat_(std::cos(center_lat * kDegreesToRadians)) {}

// The order of operations is fixed so that distances on the boundary of a
// radius compare the same way on every platform.
double HaversineFrom::distance_km(double lat, double lon) const noexcept {
    // Haversine: a = sin²(dlat/2) + cos(lat)·cos(center_lat)·sin²(dlon/2), and the distance is
    // 2·asin(√a)·R. One degree north of the centre gives a ≈ 7.615e-5 and about 111.19 km.
    const double s1 = std::sin((lat - center_lat_) * kDegreesToRadians * 0.5);
    const double c2 = std::cos(lat * kDegreesToRadians);
    const double s2 = std::sin((lon - center_lon_) * kDegreesToRadians * 0.5);
    const double a = s2 * s2 * (c2 * cos_center_lat_) + s1 * s1;
    const double theta = std::asin(std::sqrt(a));
    return (theta + theta) * kEarthRadiusKm;
}

std::vector<NodeIndex> filter_within_bounds(const DirGraph& graph, const SelectionLevel& level,
                                            CoordinateFields fields, double min_lat, double max_lat,
                                            double min_lon, double max_lon) {
    return filter_by_coordinates(graph, level, fields, [&](double lat, double lon) {
        // Inclusive on all four sides; NaN fails every comparison and is left out. With min_lon >
        // max_lon no longitude passes.
        return min_lat <= lat && lat <= max_lat && min_lon <= lon && lon <= max_lon;
    });
}

std::vector<NodeIndex> filter_near_point(const DirGraph& graph, const SelectionLevel& level,
                                         CoordinateFields fields, double center_lat,
                                         double center_lon, double max_distance) {
    // Planar distance in degrees, not kilometres: centre (0,0) and point (3,4) are 5 apart.
    return filter_by_coordinates(graph, level, fields, [&](double lat, double lon) {
        const double dlat = lat - center_lat;
        const double dlon = lon - center_lon;
        return std::sqrt(dlat * dlat + dlon * dlon) <= max_distance;
    });
}

std::vector<NodeIndex> filter_near_point_km(const DirGraph& graph, const SelectionLevel& level,
                                            CoordinateFields fields, double center_lat,
                                            double center_lon, double max_distance_km) {
    const HaversineFrom center(center_lat, center_lon);
    return filter_by_coordinates(graph, level, fields, [&](double lat, double lon) {
        return center.distance_km(lat, lon) <= max_distance_km;
    });
}

std::vector<NodeIndex> filter_near_point_km_from_wkt(const DirGraph& graph,
                                                     const SelectionLevel& level,
                                                     std::string_view geometry_field,
                                                     double center_lat, double center_lon,
                                                     double max_distance_km) {
    const HaversineFrom center(center_lat, center_lon);
    return filter_by_wkt(graph, level, geometry_field, [&](std::string_view text) {
        // The entry's text is read and its centroid computed on every call; a text that does not
        // read or has no centroid simply drops the entry.
        const auto centroid = geo::geometry_centroid_from_wkt(text);
        // Centroid y is latitude and x is longitude.
        return centroid && center.distance_km(centroid->y, centroid->x) <= max_distance_km;
    });
}

std::vector<NodeIndex> filter_contains_point(const DirGraph& graph, const SelectionLevel& level,
                                             std::string_view geometry_field, double lat,
                                             double lon) {
    // x is longitude and y is latitude, the reverse of the argument order.
    const geo::Coord point{lon, lat};
    return filter_by_wkt(graph, level, geometry_field, [&](std::string_view text) {
        const auto geometry = geo::parse_wkt_geometry(text);
        // Strictly inside a polygon: a point on an edge or inside a hole does not count.
        return geometry && geo::geometry_contains_point(*geometry, point);
    });
}

std::vector<NodeIndex> filter_intersects_geometry(const DirGraph& graph,
                                                  const SelectionLevel& level,
                                                  std::string_view geometry_field,
                                                  std::string_view query_wkt) {
    std::string error;
    // The query is read once before the walk; an unreadable query fails the whole step with the
    // reader's message, while unreadable node texts only drop their node.
    const auto query = geo::parse_wkt_geometry(query_wkt, &error);
    if (!query) throw value_error(error);
    return filter_by_wkt(graph, level, geometry_field, [&](std::string_view text) {
        const auto geometry = geo::parse_wkt_geometry(text);
        return geometry && geo::geometries_intersect(*geometry, *query);
    });
}

std::optional<LatLonBounds> selection_bounds(const DirGraph& graph, const SelectionLevel& level,
                                             CoordinateFields fields) {
    std::optional<LatLonBounds> bounds;
    for_each_valid_position(graph, level, fields, [&](double lat, double lon) {
        // The first valid position seeds all four bounds, so an empty walk leaves no bounds at
        // all.
        if (!bounds) {
            bounds = LatLonBounds{lat, lat, lon, lon};
            return;
        }
        bounds->min_lat = std::min(bounds->min_lat, lat);
        bounds->max_lat = std::max(bounds->max_lat, lat);
        bounds->min_lon = std::min(bounds->min_lon, lon);
        bounds->max_lon = std::max(bounds->max_lon, lon);
    });
    return bounds;
}

std::optional<LatLon> selection_centroid(const DirGraph& graph, const SelectionLevel& level,
                                         CoordinateFields fields) {
    double sum_lat = 0.0;
    double sum_lon = 0.0;
    size_t count = 0;
    // A plain arithmetic mean of degrees: positions (0,0) and (2,4) give (1,2).
    for_each_valid_position(graph, level, fields, [&](double lat, double lon) {
        sum_lat += lat;
        sum_lon += lon;
        ++count;
    });
    if (count == 0) return std::nullopt;
    const auto n = static_cast<double>(count);
    return LatLon{sum_lat / n, sum_lon / n};
}

GraphRecord apply_spatial_result(const GraphRecord& receiver, std::vector<NodeIndex> kept,
                                 std::string step_name) {
    // Taken before the lambda moves kept into the selection, since the step spec needs the count.
    const uint64_t count = kept.size();
    // A fresh selection: the receiver's levels are not copied only to be dropped.
    return run_chain_step(receiver, {PlanStepSpec{std::move(step_name), std::nullopt, count}, true},
                          [&](const DirGraph&, CurrentSelection& selection) {
                              // Moves the kept list into the new selection's current level; kept
                              // is not used after this.
                              selection.current_level().add_selection(std::nullopt,
                                                                      std::move(kept));
                          });
}

namespace {

// Runs each SpatialFilter alternative against the receiver's current level and returns the kept
// indexes.
struct SpatialFilterRun {
    const DirGraph& graph;
    const SelectionLevel& level;

    std::vector<NodeIndex> operator()(const WithinBounds& f) const {
        return filter_within_bounds(graph, level, f.fields, f.min_lat, f.max_lat, f.min_lon,
                                    f.max_lon);
    }
    std::vector<NodeIndex> operator()(const NearPoint& f) const {
        return filter_near_point(graph, level, f.fields, f.center_lat, f.center_lon,
                                 f.max_distance);
    }
    std::vector<NodeIndex> operator()(const NearPointKm& f) const {
        return filter_near_point_km(graph, level, f.fields, f.center_lat, f.center_lon,
                                    f.max_distance_km);
    }
    std::vector<NodeIndex> operator()(const NearPointKmFromWkt& f) const {
        return filter_near_point_km_from_wkt(graph, level, f.geometry_field, f.center_lat,
                                             f.center_lon, f.max_distance_km);
    }
    std::vector<NodeIndex> operator()(const ContainsPoint& f) const {
        return filter_contains_point(graph, level, f.geometry_field, f.lat, f.lon);
    }
    std::vector<NodeIndex> operator()(const IntersectsGeometry& f) const {
        return filter_intersects_geometry(graph, level, f.geometry_field, f.query_wkt);
    }
};

}  // namespace

GraphRecord spatial_filter_step(const GraphRecord& receiver, const SpatialFilter& filter) {
    // The filter only reads the graph and the current level; the receiver is rebuilt afterwards by
    // apply_spatial_result.
    std::vector<NodeIndex> kept =
        std::visit(SpatialFilterRun{*receiver.inner, receiver.selection->current_level()}, filter);
    // A second visit fetches the static kStepName of whichever alternative is active.
    const char* step_name =
        std::visit([](const auto& f) { return std::decay_t<decltype(f)>::kStepName; }, filter);
    return apply_spatial_result(receiver, std::move(kept), step_name);
}

}  // namespace tw
