// Implementations of the KnowledgeGraph methods, one family per file. Each
// receives the receiver (already borrowed as its table entry says) and one
// borrowed reference per parameter, nullptr where the argument is absent.
#pragma once

#include "python/graph_object.h"

namespace tw::py {

using MethodImpl = PyObject* (*)(GraphObject* self, PyObject* const* args);
using GetterImpl = PyObject* (*)(GraphObject* self);

// Every method of the class, in registration order. A method whose function
// is not linked in yet is left out of the class (its pointer is null).
#define WEAK [[gnu::weak]]
WEAK PyObject* m_add_nodes(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_add_connections(GraphObject* self, PyObject* const* args);
WEAK PyObject* g_node_types(GraphObject* self);
WEAK PyObject* m_add_nodes_bulk(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_add_connections_bulk(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_add_connections_from_source(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_add_connections_internal(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_type_filter(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_filter(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_filter_orphans(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_sort(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_max_nodes(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_valid_at(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_valid_during(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_update(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_nodes(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_to_df(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_node_count(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_indices(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_ids(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_id_values(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_node_by_id(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_build_id_indices(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_reindex(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_vacuum(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_graph_info(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_node_type_counts(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_connections(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_titles(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_explain(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_properties(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_unique_values(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_traverse(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_selection_to_new_connections(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_children_properties_to_list(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_statistics(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_calculate(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_count(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_schema(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_selection(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_clear(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_save(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_last_report(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_operation_index(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_report_history(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_union(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_intersection(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_difference(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_symmetric_difference(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_define_schema(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_validate_schema(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_has_schema(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_clear_schema(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_schema_definition(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_shortest_path(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_shortest_path_length(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_shortest_path_lengths_batch(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_shortest_path_ids(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_shortest_path_indices(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_all_paths(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_connected_components(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_are_connected(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_degrees(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_betweenness_centrality(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_pagerank(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_degree_centrality(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_closeness_centrality(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_louvain_communities(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_label_propagation(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_expand(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_to_subgraph(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_subgraph_stats(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_export(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_export_string(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_create_index(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_drop_index(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_list_indexes(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_has_index(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_index_stats(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_rebuild_indexes(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_create_composite_index(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_drop_composite_index(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_list_composite_indexes(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_has_composite_index(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_composite_index_stats(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_match_pattern(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_cypher(GraphObject* self, PyObject* const* args);
WEAK PyObject* g_last_mutation_stats(GraphObject* self);
WEAK PyObject* m_within_bounds(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_near_point(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_near_point_km(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_near_point_km_from_wkt(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_contains_point(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_intersects_geometry(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_bounds(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_get_centroid(GraphObject* self, PyObject* const* args);
WEAK PyObject* m_wkt_centroid(GraphObject* self, PyObject* const* args);
#undef WEAK

}  // namespace tw::py
