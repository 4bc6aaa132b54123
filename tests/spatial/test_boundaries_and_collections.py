"""Boundaries and geometry collections in the WKT filters: a point on a
polygon's edge, corner or hole edge intersects it whichever side is the node,
inside multi kinds and collections too; a collection has a centroid, which
wkt_centroid gives and near_point_km_from_wkt reads; contains_point stays
strict and reads the polygons of a collection."""

import pandas as pd
import pytest

import tamblewick

SQUARE = "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))"
HOLED = "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (4 4, 6 4, 6 6, 4 6, 4 4))"


def areas(*wkts):
    """A selection of one node per text, titled by position: '0', '1', ..."""
    g = tamblewick.KnowledgeGraph()
    frame = pd.DataFrame(
        {"aid": range(len(wkts)), "name": [str(i) for i in range(len(wkts))], "geometry": wkts}
    )
    g.add_nodes(frame, "Area", "aid", "name")
    return g.type_filter("Area")


def titles(g):
    return [node["title"] for node in g.get_nodes()]


# (first, second, whether they intersect): each pair is checked with either
# one stored on the node and the other as the query.
BOUNDARY_PAIRS = [
    ("POINT (0 0)", SQUARE, True),
    ("POINT (5 0)", SQUARE, True),
    ("POINT (10 7.5)", SQUARE, True),
    ("POINT (10.000000000000002 5)", SQUARE, False),
    ("POINT (5 4)", HOLED, True),
    ("POINT (6 6)", HOLED, True),
    ("POINT (5 5)", HOLED, False),
    ("POINT (5 5)", "POLYGON ((5 5, 8 5, 8 8, 5 8, 5 5))", True),
    ("MULTIPOINT ((0 0), (50 50))", SQUARE, True),
    ("MULTIPOINT ((50 50), (5 5))", HOLED, False),
    (
        "POINT (21 20)",
        "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((20 20, 22 20, 22 22, 20 20)))",
        True,
    ),
    ("GEOMETRYCOLLECTION (POINT (50 50), POINT (4 5))", HOLED, True),
    ("GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (MULTIPOINT ((10 10))))", SQUARE, True),
    ("GEOMETRYCOLLECTION (POINT (9 9), POLYGON ((0 0, 1 0, 1 1, 0 0)))", "POINT (1 0.5)", True),
    ("LINESTRING (-5 -5, 0 0)", SQUARE, True),
    ("LINESTRING (5 5, 6 5)", HOLED, True),
    ("LINESTRING (4.5 5, 5.5 5)", HOLED, False),
    ("POLYGON ((10 10, 12 10, 12 12, 10 12, 10 10))", SQUARE, True),
    ("POINT (2 2)", "LINESTRING (0 0, 2 2)", True),
    ("POINT (1 1)", "LINESTRING (0 0, 2 2)", True),
]


@pytest.mark.parametrize("first, second, meet", BOUNDARY_PAIRS)
def test_intersects_geometry_counts_boundaries_both_ways(first, second, meet):
    expected = ["0"] if meet else []
    assert titles(areas(first).intersects_geometry(second)) == expected
    assert titles(areas(second).intersects_geometry(first)) == expected


def test_contains_point_stays_strict_and_reads_collection_polygons():
    g = areas(
        HOLED,
        "GEOMETRYCOLLECTION (POINT (8 8),"
        " GEOMETRYCOLLECTION (POLYGON ((0 0, 3 0, 3 3, 0 3, 0 0))))",
    )
    # contains_point takes (lat, lon), that is (y, x).
    assert titles(g.contains_point(1, 1)) == ["0", "1"]
    assert titles(g.contains_point(0, 5)) == []  # the outer edge
    assert titles(g.contains_point(4, 5)) == []  # a hole's edge
    assert titles(g.contains_point(3, 1)) == ["0"]  # the collection polygon's edge
    assert titles(g.contains_point(8, 8)) == ["0"]  # a point member contains nothing


@pytest.mark.parametrize(
    "wkt, x, y",
    [
        ("GEOMETRYCOLLECTION (POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0)))", 2.0, 2.0),
        ("GEOMETRYCOLLECTION (POINT (0 0), POINT (3 0), MULTIPOINT ((0 3), (1 1)))", 1.0, 1.0),
        # Lengths 2 and 4 weigh the midpoints (1, 0) and (0, 4).
        ("GEOMETRYCOLLECTION (LINESTRING (0 0, 2 0), MULTILINESTRING ((0 2, 0 6)))", 2 / 6, 16 / 6),
        # Areas 4 and 16 weigh the centres (1, 1) and (12, 2).
        (
            "GEOMETRYCOLLECTION (POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0)),"
            " MULTIPOLYGON (((10 0, 14 0, 14 4, 10 4, 10 0))))",
            196 / 20,
            36 / 20,
        ),
        (
            "GEOMETRYCOLLECTION (POINT (100 100), LINESTRING (50 50, 60 50),"
            " POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0)))",
            2.0,
            2.0,
        ),
        (
            "GEOMETRYCOLLECTION (POINT (100 100), LINESTRING (0 0, 2 0), LINESTRING (0 4, 2 4))",
            1.0,
            2.0,
        ),
        ("GEOMETRYCOLLECTION (POINT (7 7), GEOMETRYCOLLECTION (LINESTRING (0 0, 2 0)))", 1.0, 0.0),
        # A polygon without area weighs as its outline (length 8, centre (2, 0)).
        (
            "GEOMETRYCOLLECTION (POLYGON ((0 0, 2 0, 4 0, 0 0)), LINESTRING (10 10, 12 10))",
            38 / 10,
            20 / 10,
        ),
        ("GEOMETRYCOLLECTION (POINT EMPTY, POINT (1 2))", 1.0, 2.0),
    ],
)
def test_wkt_centroid_of_collections(wkt, x, y):
    assert tamblewick.KnowledgeGraph().wkt_centroid(wkt) == {"latitude": y, "longitude": x}


@pytest.mark.parametrize(
    "wkt",
    ["GEOMETRYCOLLECTION EMPTY", "GEOMETRYCOLLECTION (POINT EMPTY, GEOMETRYCOLLECTION EMPTY)"],
)
def test_empty_collection_has_no_centroid(wkt):
    message = "Failed to calculate centroid: Could not calculate centroid for geometry"
    with pytest.raises(ValueError, match=f"^{message}$"):
        tamblewick.KnowledgeGraph().wkt_centroid(wkt)


def test_near_point_km_from_wkt_reads_collection_centroids():
    g = areas(
        "GEOMETRYCOLLECTION (POLYGON ((10 59, 11 59, 11 60, 10 60, 10 59)), POINT (40 40))",
        "GEOMETRYCOLLECTION (LINESTRING (30 30, 32 30))",
        "GEOMETRYCOLLECTION EMPTY",
    )
    assert titles(g.near_point_km_from_wkt(59.5, 10.5, 1.0)) == ["0"]
    assert titles(g.near_point_km_from_wkt(30.0, 31.0, 1.0)) == ["1"]
    assert titles(g.near_point_km_from_wkt(0.0, 0.0, 30000.0)) == ["0", "1"]
