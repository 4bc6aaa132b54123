// Spatial filters and read-outs: positions from coordinate properties or WKT.
#include "graph/spatial/spatial.h"
#include "datatypes/errors.h"
#include "graph/spatial/geometry.h"
#include "python/args.h"
#include "python/convert/dict_builder.h"
#include "python/methods.h"

namespace tw::py {
namespace {

// Keeps the field name alive while the filter reads it as a view.
struct CoordinateFieldArgs {
    // Field name for latitude, taken from the optional argument and set to "latitude" when it
    // yields no value.
    std::string lat;
    std::string lon;

    // Both names are read and defaulted at construction, so a bad argument fails before any filter
    // is built. In every method here the object is a local declared before the spatial_step call,
    // so it outlives the filter built from fields().
    CoordinateFieldArgs(PyObject* lat_arg, PyObject* lon_arg)
        : lat(arg_opt_str(lat_arg, "lat_field").value_or("latitude")),
          lon(arg_opt_str(lon_arg, "lon_field").value_or("longitude")) {}
    // The returned CoordinateFields reads lat and lon as views, so it is valid only while this
    // object lives; a filter must not be kept past the end of the calling method.
    CoordinateFields fields() const { return CoordinateFields{lat, lon}; }
};

// Property holding each node's WKT text, set to "geometry" when the optional argument yields no
// value; callers keep the string alive until spatial_step returns.
std::string geometry_field_arg(PyObject* arg) {
    return arg_opt_str(arg, "geometry_field").value_or("geometry");
}

// The level of the selection that every filter and read-out here works on; other levels are never
// read.
const SelectionLevel& current_level(const GraphObject* self) {
    return self->record.selection->current_level();
}

// Every filter method ends here. It builds its filter value from parsed arguments, runs it as one
// step on the record, and wraps the resulting record as a new Python object. Per the rows below,
// that object is a KnowledgeGraph holding only the kept nodes.
PyObject* spatial_step(GraphObject* self, const SpatialFilter& filter) {
    return wrap_in_python_object(spatial_filter_step(self->record, filter));
}

// The PyRef owns the new dict until release hands the reference to the caller, so an early exit
// between the sets drops it.
PyObject* lat_lon_dict(double lat, double lon) {
    PyRef dict = new_dict();
    dict_set(dict.get(), "latitude", py_float(lat));
    dict_set(dict.get(), "longitude", py_float(lon));
    return dict.release();
}

}  // namespace

// The arguments arrive in the order of the row's signature: four floats, then the two optional
// field names. For example, within_bounds(59, 60, 10, 11) keeps a node at latitude 59.5 and
// longitude 10.7. Per the row text, box edges are included.
PyObject* m_within_bounds(GraphObject* self, PyObject* const* args) {
    const double min_lat = arg_float(args[0], "min_lat");
    const double max_lat = arg_float(args[1], "max_lat");
    const double min_lon = arg_float(args[2], "min_lon");
    const double max_lon = arg_float(args[3], "max_lon");
    // Constructed after the floats and before the filter, and kept alive until spatial_step
    // returns, because the filter holds views of its strings.
    const CoordinateFieldArgs fields(args[4], args[5]);
    return spatial_step(self, WithinBounds{fields.fields(), min_lat, max_lat, min_lon, max_lon});
}

// The distance is planar, in degrees, per the row text. With centre (0, 0) and max_distance 1, a
// node at (0.6, 0.8) lies sqrt(0.36 + 0.64) = 1.0 away and is kept, because the bound is included.
PyObject* m_near_point(GraphObject* self, PyObject* const* args) {
    const double center_lat = arg_float(args[0], "center_lat");
    const double center_lon = arg_float(args[1], "center_lon");
    const double max_distance = arg_float(args[2], "max_distance");
    const CoordinateFieldArgs fields(args[3], args[4]);
    return spatial_step(self, NearPoint{fields.fields(), center_lat, center_lon, max_distance});
}

// Same argument layout as near_point, but max_distance_km is compared with the great-circle
// distance in kilometres, per the row text.
PyObject* m_near_point_km(GraphObject* self, PyObject* const* args) {
    const double center_lat = arg_float(args[0], "center_lat");
    const double center_lon = arg_float(args[1], "center_lon");
    const double max_distance_km = arg_float(args[2], "max_distance_km");
    const CoordinateFieldArgs fields(args[3], args[4]);
    return spatial_step(self,
                        NearPointKm{fields.fields(), center_lat, center_lon, max_distance_km});
}

// Takes no coordinate fields. Each node's position is the centroid of the WKT text in the geometry
// field, measured in kilometres from the centre.
PyObject* m_near_point_km_from_wkt(GraphObject* self, PyObject* const* args) {
    const double center_lat = arg_float(args[0], "center_lat");
    const double center_lon = arg_float(args[1], "center_lon");
    const double max_distance_km = arg_float(args[2], "max_distance_km");
    const std::string field = geometry_field_arg(args[3]);
    return spatial_step(self, NearPointKmFromWkt{field, center_lat, center_lon, max_distance_km});
}

// The point comes as latitude then longitude. Per the row text, only polygon parts can contain it,
// and a point on a boundary is not contained.
PyObject* m_contains_point(GraphObject* self, PyObject* const* args) {
    const double lat = arg_float(args[0], "lat");
    const double lon = arg_float(args[1], "lon");
    const std::string field = geometry_field_arg(args[2]);
    return spatial_step(self, ContainsPoint{field, lat, lon});
}

// query_wkt is required. Per the row text, x is longitude, y is latitude, and text that is not WKT
// raises ValueError.
PyObject* m_intersects_geometry(GraphObject* self, PyObject* const* args) {
    const std::string query_wkt = arg_str(args[0], "query_wkt");
    const std::string field = geometry_field_arg(args[1]);
    return spatial_step(self, IntersectsGeometry{field, query_wkt});
}

// A read-out rather than a filter: it returns a dict or None, and the selection is left unchanged.
PyObject* m_get_bounds(GraphObject* self, PyObject* const* args) {
    const CoordinateFieldArgs fields(args[0], args[1]);
    // selection_bounds returns an empty optional when no node of the current level has both
    // coordinates; that case yields None rather than a dict.
    const auto bounds = selection_bounds(*self->record.inner, current_level(self), fields.fields());
    if (!bounds) Py_RETURN_NONE;
    PyRef dict = new_dict();
    dict_set(dict.get(), "min_lat", py_float(bounds->min_lat));
    dict_set(dict.get(), "max_lat", py_float(bounds->max_lat));
    dict_set(dict.get(), "min_lon", py_float(bounds->min_lon));
    dict_set(dict.get(), "max_lon", py_float(bounds->max_lon));
    return dict.release();
}

// The mean position over the nodes of the current level that have both coordinates; None when
// there are none.
PyObject* m_get_centroid(GraphObject* self, PyObject* const* args) {
    const CoordinateFieldArgs fields(args[0], args[1]);
    const auto centroid =
        selection_centroid(*self->record.inner, current_level(self), fields.fields());
    if (!centroid) Py_RETURN_NONE;
    return lat_lon_dict(centroid->lat, centroid->lon);
}

// A pure function of its argument: self is not used, and the graph is not read.
PyObject* m_wkt_centroid(GraphObject*, PyObject* const* args) {
    const std::string text = arg_str(args[0], "wkt_string");
    std::string error;
    // On failure the call leaves the reason in `error`, which the ValueError message then carries.
    const auto centroid = geo::geometry_centroid_from_wkt(text, &error);
    if (!centroid) throw value_error("Failed to calculate centroid: " + error);
    // WKT puts x (longitude) first, so y is passed as latitude. For example, POINT(10 59) gives
    // latitude 59 and longitude 10.
    return lat_lon_dict(centroid->y, centroid->x);
}

namespace {

// Each row holds the Python name, the signature text, the borrow kind, the C++ function and the
// docstring. Every method here only reads the graph, so all of them take Borrow::Shared.
const MethodRow kRows[] = {
    {"within_bounds", "(min_lat, max_lat, min_lon, max_lon, lat_field=None, lon_field=None)",
     Borrow::Shared, m_within_bounds,
     "Keep the selected nodes whose position lies inside a latitude/longitude box.\n"
     "\n"
     "min_lat, max_lat, min_lon, max_lon: the box in degrees, edges included.\n"
     "lat_field, lon_field: properties holding latitude and longitude in degrees\n"
     "    (default 'latitude' and 'longitude'); nodes without both numbers are left out\n"
     "    (a text such as '59.5' reads as a number).\n"
     "Reads the current level only (an empty level keeps nothing). Returns a new\n"
     "KnowledgeGraph whose selection is the kept nodes alone, with a plan of this one step."},
    {"near_point", "(center_lat, center_lon, max_distance, lat_field=None, lon_field=None)",
     Borrow::Shared, m_near_point,
     "Keep the selected nodes within a distance in degrees of a point.\n"
     "\n"
     "center_lat, center_lon: the point. max_distance: the largest plain (planar)\n"
     "    distance in degrees, included.\n"
     "lat_field, lon_field: properties holding latitude and longitude in degrees\n"
     "    (default 'latitude' and 'longitude'); nodes without both numbers are left out\n"
     "    (a text such as '59.5' reads as a number).\n"
     "Reads the current level only (an empty level keeps nothing). Returns a new\n"
     "KnowledgeGraph whose selection is the kept nodes alone, with a plan of this one step."},
    {"near_point_km", "(center_lat, center_lon, max_distance_km, lat_field=None, lon_field=None)",
     Borrow::Shared, m_near_point_km,
     "Keep the selected nodes within a distance in kilometres of a point.\n"
     "\n"
     "center_lat, center_lon: the point. max_distance_km: the largest great-circle\n"
     "    distance in kilometres, included.\n"
     "lat_field, lon_field: properties holding latitude and longitude in degrees\n"
     "    (default 'latitude' and 'longitude'); nodes without both numbers are left out\n"
     "    (a text such as '59.5' reads as a number).\n"
     "Reads the current level only (an empty level keeps nothing). Returns a new\n"
     "KnowledgeGraph whose selection is the kept nodes alone, with a plan of this one step."},
    {"near_point_km_from_wkt", "(center_lat, center_lon, max_distance_km, geometry_field=None)",
     Borrow::Shared, m_near_point_km_from_wkt,
     "Keep the selected nodes whose geometry's centroid lies within a distance of a point.\n"
     "\n"
     "center_lat, center_lon: the point. max_distance_km: the largest great-circle\n"
     "    distance in kilometres, included.\n"
     "geometry_field: property holding the node's WKT text (default 'geometry').\n"
     "Reads the current level only (an empty level keeps nothing). Returns a new\n"
     "KnowledgeGraph whose selection is the kept nodes alone, with a plan of this one step."},
    {"contains_point", "(lat, lon, geometry_field=None)", Borrow::Shared, m_contains_point,
     "Keep the selected nodes whose polygon contains a point.\n"
     "\n"
     "lat, lon: the point. Only polygons can contain it: a polygon, a multipolygon's or\n"
     "    a geometry collection's; a point on a boundary (a hole's included) is not\n"
     "    contained.\n"
     "geometry_field: property holding the node's WKT text (default 'geometry').\n"
     "Reads the current level only (an empty level keeps nothing). Returns a new\n"
     "KnowledgeGraph whose selection is the kept nodes alone, with a plan of this one step."},
    {"intersects_geometry", "(query_wkt, geometry_field=None)", Borrow::Shared,
     m_intersects_geometry,
     "Keep the selected nodes whose geometry intersects a given geometry.\n"
     "\n"
     "query_wkt: the geometry as WKT text, with x the longitude and y the latitude;\n"
     "    text that is not WKT raises ValueError.\n"
     "Boundaries count: a point on a polygon's edge, corner or hole edge intersects it,\n"
     "    either way round (a point strictly inside a hole does not); multi geometries\n"
     "    and collections intersect when any member does.\n"
     "geometry_field: property holding the node's WKT text (default 'geometry').\n"
     "Reads the current level only (an empty level keeps nothing). Returns a new\n"
     "KnowledgeGraph whose selection is the kept nodes alone, with a plan of this one step."},
    {"get_bounds", "(lat_field=None, lon_field=None)", Borrow::Shared, m_get_bounds,
     "Return the latitude/longitude box around the selected nodes.\n"
     "\n"
     "lat_field, lon_field: properties holding latitude and longitude in degrees\n"
     "    (default 'latitude' and 'longitude'); nodes without both numbers are left out\n"
     "    (a text such as '59.5' reads as a number).\n"
     "Returns a dict with min_lat, max_lat, min_lon and max_lon, or None when no node of\n"
     "the current level has a position."},
    {"get_centroid", "(lat_field=None, lon_field=None)", Borrow::Shared, m_get_centroid,
     "Return the mean position of the selected nodes.\n"
     "\n"
     "lat_field, lon_field: properties holding latitude and longitude in degrees\n"
     "    (default 'latitude' and 'longitude'); nodes without both numbers are left out\n"
     "    (a text such as '59.5' reads as a number).\n"
     "Returns a dict with latitude and longitude, or None when no node of the current\n"
     "level has a position."},
    {"wkt_centroid", "(wkt_string)", Borrow::Shared, m_wkt_centroid,
     "Compute the centroid of a WKT geometry.\n"
     "\n"
     "wkt_string: the geometry as WKT text, with x the longitude and y the latitude.\n"
     "The parts of the highest dimension present are weighed, in a geometry collection\n"
     "too: areas by area, else lines by length, else points by count.\n"
     "Returns a dict with latitude and longitude; raises ValueError when the text is not\n"
     "WKT or the geometry has no centroid (an empty one)."},
};

}  // namespace

// Collects the rows into the family of spatial methods of KnowledgeGraph.
const MethodFamily kSpatialMethods{kRows};

}  // namespace tw::py
