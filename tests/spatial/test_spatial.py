"""Spatial filters and read-outs: within_bounds, near_point, near_point_km,
near_point_km_from_wkt, contains_point, intersects_geometry, get_bounds,
get_centroid and wkt_centroid."""

import pandas as pd
import pytest

import tamblewick

SQUARE = "POLYGON ((10 59, 11 59, 11 60, 10 60, 10 59))"
HOLED = "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (4 4, 6 4, 6 6, 4 6, 4 4))"


@pytest.fixture
def graph():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "cid": [1, 2, 3, 4],
                "name": ["Oslo", "Bergen", "Tromso", "Nowhere"],
                "latitude": [59.91, 60.39, 69.65, None],
                "longitude": [10.75, 5.32, 18.96, 1.0],
            }
        ),
        "City",
        "cid",
        "name",
    )
    g.add_nodes(
        pd.DataFrame(
            {
                "rid": [10, 11, 12, 13, 14],
                "name": ["Square", "Holed", "Road", "Parts", "Broken"],
                "geometry": [
                    SQUARE,
                    HOLED,
                    "LINESTRING (0 0, 20 20)",
                    "MULTIPOLYGON (((30 30, 31 30, 31 31, 30 30)), ((40 40, 42 40, 42 42, 40 42)))",
                    "POLYGON ((0 0, 1 0",
                ],
            }
        ),
        "Region",
        "rid",
        "name",
    )
    return g


def titles(g):
    return [node["title"] for node in g.get_nodes()]


# Each filter with arguments that keep Oslo (cities) or Square (regions).
FILTERS = [
    ("City", lambda g: g.within_bounds(59, 60, 10, 11), "WITHIN_BOUNDS", ["Oslo"]),
    ("City", lambda g: g.near_point(60.0, 10.5, 0.5), "NEAR_POINT", ["Oslo"]),
    ("City", lambda g: g.near_point_km(59.9, 10.7, 50.0), "NEAR_POINT_KM", ["Oslo"]),
    (
        "Region",
        lambda g: g.near_point_km_from_wkt(59.5, 10.5, 1.0),
        "NEAR_POINT_KM_WKT",
        ["Square"],
    ),
    ("Region", lambda g: g.contains_point(59.5, 10.5), "CONTAINS_POINT", ["Square"]),
    (
        "Region",
        lambda g: g.intersects_geometry("POINT (10.5 59.5)"),
        "INTERSECTS_GEOMETRY",
        ["Square"],
    ),
]


@pytest.mark.parametrize("node_type, call, step, kept", FILTERS, ids=[f[2] for f in FILTERS])
def test_filter_replaces_the_selection_with_one_step(graph, node_type, call, step, kept):
    typed = graph.type_filter(node_type)
    result = call(typed)
    assert titles(result) == kept
    assert result.explain() == f"{step} ({len(kept)} nodes)"
    # The receiver keeps its own selection and plan.
    assert typed.explain().startswith("TYPE_FILTER")
    # A later filter works on the single level the spatial filter left.
    assert titles(call(result)) == kept
    assert call(result).explain() == f"{step} ({len(kept)} nodes)"


@pytest.mark.parametrize("node_type, call, step, kept", FILTERS, ids=[f[2] for f in FILTERS])
def test_empty_level_has_no_fallback_to_the_whole_graph(graph, node_type, call, step, kept):
    result = call(graph)  # a selection that was never narrowed
    assert result.node_count() == 0
    assert result.explain() == f"{step} (0 nodes)"


def test_bounds_are_inclusive_and_never_reordered(graph):
    cities = graph.type_filter("City")
    assert titles(cities.within_bounds(59.91, 60.39, 5.32, 10.75)) == ["Oslo", "Bergen"]
    assert titles(cities.within_bounds(59, 70, 11, 5)) == []
    assert titles(cities.near_point(59.91, 10.75, -1.0)) == []


def test_custom_fields_and_numeric_texts(graph):
    graph.add_nodes(
        pd.DataFrame(
            {
                "sid": [1, 2, 3],
                "name": ["Text", "Spaced", "Plain"],
                "y": ["59.5", " 59.5", "59.5"],
                "x": [10, 10, 10],
            }
        ),
        "Site",
        "sid",
        "name",
    )
    flag = pd.DataFrame({"sid": [4], "name": ["Bool"], "y": [True], "x": [10]})
    graph.add_nodes(flag, "Site", "sid", "name")
    sites = graph.type_filter("Site")
    assert len(titles(sites)) == 4
    kept = sites.within_bounds(59, 60, 9, 11, lat_field="y", lon_field="x")
    assert titles(kept) == ["Text", "Plain"]
    assert sites.get_centroid("y", "x") == {"latitude": 59.5, "longitude": 10.0}
    assert titles(sites.within_bounds(59, 60, 9, 11)) == []  # default fields are absent


def test_contains_point_leaves_out_edges_holes_and_non_polygons(graph):
    regions = graph.type_filter("Region")
    assert titles(regions.contains_point(2, 2)) == ["Holed"]
    assert titles(regions.contains_point(5, 5)) == []  # inside the hole
    assert titles(regions.contains_point(4, 5)) == []  # on the hole's edge
    assert titles(regions.contains_point(41, 41)) == ["Parts"]


def test_intersects_geometry_matches_members_and_points_on_lines(graph):
    regions = graph.type_filter("Region")
    # A point on the road, and a collection whose member touches the multi polygon.
    assert titles(regions.intersects_geometry("POINT (1 1)")) == ["Holed", "Road"]
    query = "GEOMETRYCOLLECTION (POINT (100 100), LINESTRING (29 30.5, 30.5 30.5))"
    assert titles(regions.intersects_geometry(query)) == ["Parts"]
    points = "MULTIPOINT (41 41, 10.5 59.5)"
    assert titles(regions.intersects_geometry(points)) == ["Square", "Parts"]


def test_get_bounds_and_get_centroid(graph):
    cities = graph.type_filter("City")
    bounds = cities.get_bounds()
    assert list(bounds) == ["min_lat", "max_lat", "min_lon", "max_lon"]
    assert bounds == {"min_lat": 59.91, "max_lat": 69.65, "min_lon": 5.32, "max_lon": 18.96}
    centroid = cities.get_centroid()
    assert list(centroid) == ["latitude", "longitude"]
    assert centroid["latitude"] == pytest.approx((59.91 + 60.39 + 69.65) / 3)
    assert centroid["longitude"] == pytest.approx((10.75 + 5.32 + 18.96) / 3)
    assert graph.get_bounds() is None and graph.get_centroid() is None
    assert graph.type_filter("Region").get_bounds() is None


def test_nan_coordinates_count_for_nothing():
    g = tamblewick.KnowledgeGraph()
    frame = pd.DataFrame(
        {
            "pid": [1, 2, 3],
            "name": ["a", "b", "c"],
            "latitude": ["nan", "NaN", "1.5"],
            "longitude": ["4", "nan", "2"],
        }
    )
    g.add_nodes(frame, "P", "pid", "name")
    only_nan = g.type_filter("P").filter({"pid": {"<": 3}})
    assert only_nan.get_bounds() is None
    assert only_nan.get_centroid() is None
    every = g.type_filter("P")
    assert every.get_bounds() == {"min_lat": 1.5, "max_lat": 1.5, "min_lon": 2.0, "max_lon": 2.0}
    assert every.get_centroid() == {"latitude": 1.5, "longitude": 2.0}
    assert titles(every.within_bounds(-1e308, 1e308, -1e308, 1e308)) == ["c"]


@pytest.mark.parametrize(
    "wkt, expected",
    [
        ("POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))", {"latitude": 0.5, "longitude": 0.5}),
        ("POLYGON ((0 0, 1 0, 1 1, 0 1))", {"latitude": 0.5, "longitude": 0.5}),
        ("LINESTRING (2 0, 2 4)", {"latitude": 2.0, "longitude": 2.0}),
        ("POINT (3 7)", {"latitude": 7.0, "longitude": 3.0}),
    ],
)
def test_wkt_centroid(wkt, expected):
    assert tamblewick.KnowledgeGraph().wkt_centroid(wkt) == expected


NO_CENTROID = "Failed to calculate centroid: Could not calculate centroid for geometry"


@pytest.mark.parametrize(
    "wkt, message",
    [
        ("GEOMETRYCOLLECTION EMPTY", NO_CENTROID),
        ("POINT EMPTY", NO_CENTROID),
        ("POLYGON ((0 0", "Failed to calculate centroid: Invalid WKT: "),
    ],
)
def test_wkt_centroid_failures(wkt, message):
    with pytest.raises(ValueError) as info:
        tamblewick.KnowledgeGraph().wkt_centroid(wkt)
    assert str(info.value).startswith(message)


def test_invalid_query_wkt_raises_even_on_an_empty_selection(graph):
    for g in (tamblewick.KnowledgeGraph(), graph.type_filter("Region")):
        with pytest.raises(ValueError, match=r"^Invalid WKT: ."):
            g.intersects_geometry("POLYGON ((0 0, 1 0")


@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda g: g.near_point("north", 0, 1), "center_lat"),
        (lambda g: g.within_bounds(0, 1, 0, 1, lat_field=5), "lat_field"),
        (lambda g: g.contains_point(0, 0, geometry_field=b"geometry"), "geometry_field"),
        (lambda g: g.intersects_geometry(None), "query_wkt"),
        (lambda g: g.wkt_centroid(3), "wkt_string"),
    ],
)
def test_argument_kinds(graph, call, argument):
    with pytest.raises(TypeError, match=argument):
        call(graph)
