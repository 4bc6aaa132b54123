"""The class's public surface: every method built so far, in registration
order, with the text signature and the doc string that inspect and help() show."""
import inspect
import pydoc

import pytest

import tamblewick
from tamblewick import KnowledgeGraph

# (name, text signature); a method added to the class is added here.
PUBLIC_METHODS = [
    ('add_nodes', '($self, data, node_type, unique_id_field, node_title_field=None, columns=None, conflict_handling=None, skip_columns=None, column_types=None)'),
    ('add_connections', '($self, data, connection_type, source_type, source_id_field, target_type, target_id_field, source_title_field=None, target_title_field=None, columns=None, skip_columns=None, conflict_handling=None, column_types=None)'),
    ('add_nodes_bulk', '($self, nodes)'),
    ('add_connections_bulk', '($self, connections)'),
    ('add_connections_from_source', '($self, connections)'),
    ('add_connections_internal', '($self, connections, filter_to_loaded)'),
    ('type_filter', '($self, node_type, sort=None, max_nodes=None)'),
    ('filter', '($self, conditions, sort=None, max_nodes=None)'),
    ('filter_orphans', '($self, include_orphans=None, sort=None, max_nodes=None)'),
    ('sort', '($self, sort, ascending=None)'),
    ('max_nodes', '($self, max_per_group)'),
    ('valid_at', '($self, date, date_from_field=None, date_to_field=None)'),
    ('valid_during', '($self, start_date, end_date, date_from_field=None, date_to_field=None)'),
    ('update', '($self, properties, keep_selection=None)'),
    ('get_nodes', '($self, max_nodes=None, indices=None, parent_type=None, parent_info=None, flatten_single_parent=True)'),
    ('to_df', '($self, *, include_type=True, include_id=True)'),
    ('node_count', '($self)'),
    ('indices', '($self)'),
    ('get_ids', '($self)'),
    ('id_values', '($self)'),
    ('get_node_by_id', '($self, node_type, node_id)'),
    ('build_id_indices', '($self, node_types=None)'),
    ('reindex', '($self)'),
    ('vacuum', '($self)'),
    ('graph_info', '($self)'),
    ('node_type_counts', '($self)'),
    ('get_connections', '($self, indices=None, parent_info=None, include_node_properties=None, flatten_single_parent=True)'),
    ('get_titles', '($self, max_nodes=None, indices=None)'),
    ('explain', '($self)'),
    ('get_properties', '($self, properties, max_nodes=None, indices=None)'),
    ('unique_values', '($self, property, group_by_parent, level_index, indices, store_as, max_length, keep_selection)'),
    ('traverse', '($self, connection_type, level_index=None, direction=None, filter_target=None, filter_connection=None, sort_target=None, max_nodes=None, new_level=None)'),
    ('selection_to_new_connections', '($self, connection_type, keep_selection, conflict_handling)'),
    ('children_properties_to_list', '($self, property=None, filter=None, sort=None, max_nodes=None, store_as=None, max_length=None, keep_selection=None)'),
    ('statistics', '($self, property, level_index)'),
    ('calculate', '($self, expression, level_index=None, store_as=None, keep_selection=None, aggregate_connections=None)'),
    ('count', '($self, level_index, group_by_parent, store_as, keep_selection)'),
    ('get_schema', '($self)'),
    ('get_selection', '($self)'),
    ('clear', '($self)'),
    ('save', '($self, path)'),
    ('get_last_report', '($self)'),
    ('get_operation_index', '($self)'),
    ('get_report_history', '($self)'),
    ('union', '($self, other)'),
    ('intersection', '($self, other)'),
    ('difference', '($self, other)'),
    ('symmetric_difference', '($self, other)'),
    ('define_schema', '($self, schema_dict)'),
    ('validate_schema', '($self, strict=None)'),
    ('has_schema', '($self)'),
    ('clear_schema', '($self)'),
    ('get_schema_definition', '($self)'),
    ('shortest_path', '($self, source_type, source_id, target_type, target_id)'),
    ('shortest_path_length', '($self, source_type, source_id, target_type, target_id)'),
    ('shortest_path_lengths_batch', '($self, node_type, pairs)'),
    ('shortest_path_ids', '($self, source_type, source_id, target_type, target_id)'),
    ('shortest_path_indices', '($self, source_type, source_id, target_type, target_id)'),
    ('all_paths', '($self, source_type, source_id, target_type, target_id, max_hops)'),
    ('connected_components', '($self, weak=None, titles_only=None)'),
    ('are_connected', '($self, source_type, source_id, target_type, target_id)'),
    ('get_degrees', '($self)'),
    ('betweenness_centrality', '($self, normalized=None, sample_size=None, top_k=None, as_dict=None)'),
    ('pagerank', '($self, damping_factor=None, max_iterations=None, tolerance=None, top_k=None, as_dict=None)'),
    ('degree_centrality', '($self, normalized=None, top_k=None, as_dict=None)'),
    ('closeness_centrality', '($self, normalized=None, top_k=None, as_dict=None)'),
    ('louvain_communities', '($self, weight_property=None, resolution=None)'),
    ('label_propagation', '($self, max_iterations=None)'),
    ('expand', '($self, hops=None)'),
    ('to_subgraph', '($self)'),
    ('subgraph_stats', '($self)'),
    ('export', '($self, path, format=None, selection_only=None)'),
    ('export_string', '($self, format, selection_only=None)'),
    ('create_index', '($self, node_type, property)'),
    ('drop_index', '($self, node_type, property)'),
    ('list_indexes', '($self)'),
    ('has_index', '($self, node_type, property)'),
    ('index_stats', '($self, node_type, property)'),
    ('rebuild_indexes', '($self)'),
    ('create_composite_index', '($self, node_type, properties)'),
    ('drop_composite_index', '($self, node_type, properties)'),
    ('list_composite_indexes', '($self)'),
    ('has_composite_index', '($self, node_type, properties)'),
    ('composite_index_stats', '($self, node_type, properties)'),
    ('match_pattern', '($self, pattern, max_matches=None)'),
    ('cypher', '($self, query, *, to_df=False, params=None)'),
    ('within_bounds', '($self, min_lat, max_lat, min_lon, max_lon, lat_field=None, lon_field=None)'),
    ('near_point', '($self, center_lat, center_lon, max_distance, lat_field=None, lon_field=None)'),
    ('near_point_km', '($self, center_lat, center_lon, max_distance_km, lat_field=None, lon_field=None)'),
    ('near_point_km_from_wkt', '($self, center_lat, center_lon, max_distance_km, geometry_field=None)'),
    ('contains_point', '($self, lat, lon, geometry_field=None)'),
    ('intersects_geometry', '($self, query_wkt, geometry_field=None)'),
    ('get_bounds', '($self, lat_field=None, lon_field=None)'),
    ('get_centroid', '($self, lat_field=None, lon_field=None)'),
    ('wkt_centroid', '($self, wkt_string)'),
]
PROPERTIES = ["node_types", "last_mutation_stats"]


def public_names():
    return [name for name in KnowledgeGraph.__dict__ if not name.startswith("_")]


def test_public_methods_and_properties_in_registration_order():
    assert public_names() == [name for name, _ in PUBLIC_METHODS] + PROPERTIES


@pytest.mark.parametrize("name, signature", PUBLIC_METHODS)
def test_text_signature(name, signature):
    method = getattr(KnowledgeGraph, name)
    assert method.__text_signature__ == signature
    inspect.signature(method)  # parses


def parameter_names(name):
    return list(inspect.signature(getattr(KnowledgeGraph, name)).parameters)[1:]


@pytest.mark.parametrize("name, signature", PUBLIC_METHODS)
def test_doc_string_after_the_signature(name, signature):
    method = getattr(KnowledgeGraph, name)
    # Python splits the doc string "name($self, ...)\n--\n\n<text>" into the
    # text signature and the text; the signature is only recognised when the
    # doc string starts with exactly that header.
    assert method.__text_signature__ == signature
    lines = method.__doc__.split("\n")
    summary = lines[0]
    assert summary.strip() and not summary.startswith(name + "(")
    assert summary.endswith(".") and len(summary) <= 88
    # Then a blank line and a few lines on the arguments and the result.
    assert len(lines) >= 3 and lines[1] == "" and lines[2]
    text = method.__doc__
    for parameter in parameter_names(name):
        assert parameter in text, f"{name}: argument {parameter!r} is not described"


@pytest.mark.parametrize("name", PROPERTIES)
def test_property_doc_string(name):
    doc = getattr(KnowledgeGraph, name).__doc__
    assert doc and doc.strip()


@pytest.mark.parametrize(
    "name, phrases",
    [
        ("filter", ["filter(self, /, conditions, sort=None, max_nodes=None)",
                    "conditions: dict", "'between'", "sort:", "max_nodes:",
                    "Returns a new KnowledgeGraph"]),
        ("to_df", ["to_df(self, /, *, include_type=True, include_id=True)",
                   "include_type:", "include_id:", "DataFrame"]),
        ("graph_info", ["graph_info(self, /)", "library_version"]),
        ("create_index", ["create_index(self, /, node_type, property)",
                          "keep the index current"]),
    ],
)
def test_help_text(name, phrases):
    text = pydoc.plain(pydoc.render_doc(getattr(KnowledgeGraph, name)))
    for phrase in phrases:
        assert phrase in text


def test_class_belongs_to_the_module():
    assert KnowledgeGraph.__module__ == "tamblewick"
    assert KnowledgeGraph.__qualname__ == "KnowledgeGraph"
    assert KnowledgeGraph.__text_signature__ == "()"
    assert repr(KnowledgeGraph) == "<class 'tamblewick.KnowledgeGraph'>"


@pytest.mark.parametrize(
    "target, phrases",
    [
        (tamblewick, ["property-graph engine", "KnowledgeGraph", "load(path)",
                      "docs/cypher.md"]),
        (KnowledgeGraph, ["KnowledgeGraph()", "shares the store", "tamblewick.load(path)",
                          "Where to start", "cypher(query)"]),
    ],
)
def test_module_and_class_help(target, phrases):
    text = pydoc.plain(pydoc.render_doc(target))
    for phrase in phrases:
        assert phrase in text
