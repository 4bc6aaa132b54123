"""An in-memory property-graph engine: a fluent query chain and a Cypher dialect."""

import datetime
from collections.abc import Sequence
from typing import Any, Literal, TypeAlias, Union, final, overload

import pandas as pd  # type: ignore[import-untyped]

__version__: str
__all__ = ["__version__", "load", "KnowledgeGraph"]

# A scalar as the graph holds it: ids, titles and property values. Dates come
# back as "YYYY-MM-DD" text.
_Value: TypeAlias = Union[int, float, str, bool, None]
# An id to look a node up by: a date (a datetime, pandas Timestamp or numpy
# datetime64 too) finds the node whose id is that calendar date.
_NodeId: TypeAlias = Union[_Value, datetime.date]
# One sort key: a field name or a (field, ascending) pair; or a list of them,
# the first being the primary key.
_SortKey: TypeAlias = Union[str, tuple[str, bool], Sequence[Any]]
_SortSpec: TypeAlias = Union[_SortKey, Sequence[_SortKey]]
# Property name to a value that must be equal, or to {operator: value}.
_Conditions: TypeAlias = dict[str, Any]
# {"type", "title", "id", "score"} of one node, highest score first.
_ScoreList: TypeAlias = list[dict[str, Any]]

def load(path: str) -> KnowledgeGraph: ...
@final
class KnowledgeGraph:
    def __init__(self) -> None: ...

    # Loading
    def add_nodes(
        self,
        data: pd.DataFrame,
        node_type: str,
        unique_id_field: str,
        node_title_field: str | None = None,
        columns: Sequence[str] | None = None,
        conflict_handling: str | None = None,
        skip_columns: Sequence[str] | None = None,
        column_types: dict[str, str] | None = None,
    ) -> dict[str, Any]: ...
    def add_connections(
        self,
        data: pd.DataFrame,
        connection_type: str,
        source_type: str,
        source_id_field: str,
        target_type: str,
        target_id_field: str,
        source_title_field: str | None = None,
        target_title_field: str | None = None,
        columns: Sequence[str] | None = None,
        skip_columns: Sequence[str] | None = None,
        conflict_handling: str | None = None,
        column_types: dict[str, str] | None = None,
    ) -> dict[str, Any]: ...
    def add_nodes_bulk(self, nodes: Sequence[dict[str, Any]]) -> dict[str, int]: ...
    def add_connections_bulk(self, connections: Sequence[dict[str, Any]]) -> dict[str, int]: ...
    def add_connections_from_source(
        self, connections: Sequence[dict[str, Any]]
    ) -> dict[str, int]: ...
    def add_connections_internal(
        self, connections: Sequence[dict[str, Any]], filter_to_loaded: bool
    ) -> dict[str, int]: ...

    # The query chain
    def type_filter(
        self, node_type: str, sort: _SortSpec | None = None, max_nodes: int | None = None
    ) -> KnowledgeGraph: ...
    def filter(
        self, conditions: _Conditions, sort: _SortSpec | None = None, max_nodes: int | None = None
    ) -> KnowledgeGraph: ...
    def filter_orphans(
        self,
        include_orphans: bool | None = None,
        sort: _SortSpec | None = None,
        max_nodes: int | None = None,
    ) -> KnowledgeGraph: ...
    def sort(self, sort: _SortSpec, ascending: bool | None = None) -> KnowledgeGraph: ...
    def max_nodes(self, max_per_group: int) -> KnowledgeGraph: ...
    def valid_at(
        self, date: str, date_from_field: str | None = None, date_to_field: str | None = None
    ) -> KnowledgeGraph: ...
    def valid_during(
        self,
        start_date: str,
        end_date: str,
        date_from_field: str | None = None,
        date_to_field: str | None = None,
    ) -> KnowledgeGraph: ...
    def update(
        self, properties: dict[str, Any], keep_selection: bool | None = None
    ) -> dict[str, Any]: ...

    # Read-outs
    def get_nodes(
        self,
        max_nodes: int | None = None,
        indices: Sequence[int] | None = None,
        parent_type: str | None = None,
        parent_info: bool | None = None,
        flatten_single_parent: bool = True,
    ) -> list[dict[str, Any]] | dict[Any, Any]: ...
    def to_df(self, *, include_type: bool = True, include_id: bool = True) -> pd.DataFrame: ...
    def node_count(self) -> int: ...
    def indices(self) -> list[int]: ...
    def get_ids(self) -> list[dict[str, Any]]: ...
    def id_values(self) -> list[_Value]: ...
    def get_node_by_id(
        self, node_type: str, node_id: _NodeId
    ) -> dict[str, Any] | None: ...
    def build_id_indices(self, node_types: Sequence[str] | None = None) -> None: ...

    # Storage upkeep
    def reindex(self) -> None: ...
    def vacuum(self) -> dict[str, int]: ...
    def graph_info(self) -> dict[str, Any]: ...
    def node_type_counts(self) -> dict[str, int]: ...
    def get_connections(
        self,
        indices: Sequence[int] | None = None,
        parent_info: bool | None = None,
        include_node_properties: bool | None = None,
        flatten_single_parent: bool = True,
    ) -> dict[Any, Any]: ...
    def get_titles(
        self, max_nodes: int | None = None, indices: Sequence[int] | None = None
    ) -> dict[Any, list[_Value]]: ...
    def explain(self) -> str: ...
    def get_properties(
        self,
        properties: Sequence[str],
        max_nodes: int | None = None,
        indices: Sequence[int] | None = None,
    ) -> dict[Any, list[tuple[_Value, ...]]]: ...
    def unique_values(
        self,
        property: str,
        group_by_parent: bool | None,
        level_index: int | None,
        indices: Sequence[int] | None,
        store_as: str | None,
        max_length: int | None,
        keep_selection: bool | None,
    ) -> dict[Any, list[_Value]] | KnowledgeGraph: ...
    def traverse(
        self,
        connection_type: str,
        level_index: int | None = None,
        direction: str | None = None,
        filter_target: _Conditions | None = None,
        filter_connection: _Conditions | None = None,
        sort_target: _SortSpec | None = None,
        max_nodes: int | None = None,
        new_level: bool | None = None,
    ) -> KnowledgeGraph: ...
    def selection_to_new_connections(
        self, connection_type: str, keep_selection: bool | None, conflict_handling: str | None
    ) -> KnowledgeGraph: ...

    # Calculations
    def children_properties_to_list(
        self,
        property: str | None = None,
        filter: _Conditions | None = None,
        sort: _SortSpec | None = None,
        max_nodes: int | None = None,
        store_as: str | None = None,
        max_length: int | None = None,
        keep_selection: bool | None = None,
    ) -> dict[Any, str] | KnowledgeGraph: ...
    def statistics(self, property: str, level_index: int | None) -> dict[str, list[Any]]: ...
    def calculate(
        self,
        expression: str,
        level_index: int | None = None,
        store_as: str | None = None,
        keep_selection: bool | None = None,
        aggregate_connections: bool | None = None,
    ) -> dict[Any, Any] | KnowledgeGraph: ...
    def count(
        self,
        level_index: int | None,
        group_by_parent: bool | None,
        store_as: str | None,
        keep_selection: bool | None,
    ) -> int | dict[Any, int] | KnowledgeGraph: ...

    # Schema, selection state and reports
    def get_schema(self) -> str: ...
    def get_selection(self) -> str: ...
    def clear(self) -> None: ...
    def save(self, path: str) -> None: ...
    def get_last_report(self) -> dict[str, Any]: ...
    def get_operation_index(self) -> int: ...
    def get_report_history(self) -> list[dict[str, Any]]: ...

    # Set operations between selections
    def union(self, other: KnowledgeGraph) -> KnowledgeGraph: ...
    def intersection(self, other: KnowledgeGraph) -> KnowledgeGraph: ...
    def difference(self, other: KnowledgeGraph) -> KnowledgeGraph: ...
    def symmetric_difference(self, other: KnowledgeGraph) -> KnowledgeGraph: ...

    # User schema
    def define_schema(self, schema_dict: dict[str, Any]) -> KnowledgeGraph: ...
    def validate_schema(self, strict: bool | None = None) -> list[dict[str, Any]]: ...
    def has_schema(self) -> bool: ...
    def clear_schema(self) -> KnowledgeGraph: ...
    def get_schema_definition(self) -> dict[str, Any] | None: ...

    # Graph algorithms
    def shortest_path(
        self, source_type: str, source_id: _NodeId, target_type: str, target_id: _NodeId
    ) -> dict[str, Any] | None:
        """Each node is found by a scan of its type, or in constant time once
        build_id_indices() has built the type's id index (while no two of its
        nodes share an id): build it for repeated lookups."""
    def shortest_path_length(
        self, source_type: str, source_id: _NodeId, target_type: str, target_id: _NodeId
    ) -> int | None:
        """The nodes are found through the type's id index when it has one, else
        by a scan of the type: build_id_indices() makes repeated lookups
        constant time."""
    def shortest_path_lengths_batch(
        self, node_type: str, pairs: Sequence[tuple[_NodeId, _NodeId]]
    ) -> list[int | None]: ...
    def shortest_path_ids(
        self, source_type: str, source_id: _NodeId, target_type: str, target_id: _NodeId
    ) -> list[_Value] | None:
        """The nodes are found through the type's id index when it has one, else
        by a scan of the type: build_id_indices() makes repeated lookups
        constant time."""
    def shortest_path_indices(
        self, source_type: str, source_id: _NodeId, target_type: str, target_id: _NodeId
    ) -> list[int] | None:
        """The nodes are found through the type's id index when it has one, else
        by a scan of the type: build_id_indices() makes repeated lookups
        constant time."""
    def all_paths(
        self,
        source_type: str,
        source_id: _NodeId,
        target_type: str,
        target_id: _NodeId,
        max_hops: int | None,
    ) -> list[dict[str, Any]]:
        """Each node is found by a scan of its type, or in constant time once
        build_id_indices() has built the type's id index (while no two of its
        nodes share an id): build it for repeated lookups."""
    def connected_components(
        self, weak: bool | None = None, titles_only: bool | None = None
    ) -> list[list[Any]]: ...
    def are_connected(
        self, source_type: str, source_id: _NodeId, target_type: str, target_id: _NodeId
    ) -> bool:
        """Each node is found by a scan of its type, or in constant time once
        build_id_indices() has built the type's id index (while no two of its
        nodes share an id): build it for repeated lookups."""
    def get_degrees(self) -> dict[Any, int]: ...
    def betweenness_centrality(
        self,
        normalized: bool | None = None,
        sample_size: int | None = None,
        top_k: int | None = None,
        as_dict: bool | None = None,
    ) -> _ScoreList | dict[Any, float]: ...
    def pagerank(
        self,
        damping_factor: float | None = None,
        max_iterations: int | None = None,
        tolerance: float | None = None,
        top_k: int | None = None,
        as_dict: bool | None = None,
    ) -> _ScoreList | dict[Any, float]: ...
    def degree_centrality(
        self, normalized: bool | None = None, top_k: int | None = None, as_dict: bool | None = None
    ) -> _ScoreList | dict[Any, float]: ...
    def closeness_centrality(
        self, normalized: bool | None = None, top_k: int | None = None, as_dict: bool | None = None
    ) -> _ScoreList | dict[Any, float]: ...
    def louvain_communities(
        self, weight_property: str | None = None, resolution: float | None = None
    ) -> dict[str, Any]: ...
    def label_propagation(self, max_iterations: int | None = None) -> dict[str, Any]: ...

    # Expansion and subgraphs
    def expand(self, hops: int | None = None) -> KnowledgeGraph: ...
    def to_subgraph(self) -> KnowledgeGraph: ...
    def subgraph_stats(self) -> dict[str, Any]: ...

    # Export
    def export(
        self, path: str, format: str | None = None, selection_only: bool | None = None
    ) -> None: ...
    def export_string(self, format: str, selection_only: bool | None = None) -> str: ...

    # Property and composite indexes
    def create_index(self, node_type: str, property: str) -> dict[str, Any]: ...
    def drop_index(self, node_type: str, property: str) -> bool: ...
    def list_indexes(self) -> list[dict[str, str]]: ...
    def has_index(self, node_type: str, property: str) -> bool: ...
    def index_stats(self, node_type: str, property: str) -> dict[str, Any] | None: ...
    def rebuild_indexes(self) -> int: ...
    def create_composite_index(
        self, node_type: str, properties: Sequence[str]
    ) -> dict[str, Any]: ...
    def drop_composite_index(self, node_type: str, properties: Sequence[str]) -> bool: ...
    def list_composite_indexes(self) -> list[dict[str, Any]]: ...
    def has_composite_index(self, node_type: str, properties: Sequence[str]) -> bool: ...
    def composite_index_stats(
        self, node_type: str, properties: Sequence[str]
    ) -> dict[str, Any] | None: ...

    # Pattern matching and Cypher
    def match_pattern(
        self, pattern: str, max_matches: int | None = None
    ) -> list[dict[str, dict[str, Any]]]: ...
    @overload
    def cypher(
        self,
        query: str,
        *,
        to_df: Literal[False] = False,
        params: dict[str, Any] | None = None,
    ) -> list[dict[str, Any]] | dict[str, Any] | str: ...
    # A query starting with EXPLAIN gives its plan text whatever to_df says.
    @overload
    def cypher(
        self, query: str, *, to_df: Literal[True], params: dict[str, Any] | None = None
    ) -> pd.DataFrame | str: ...
    @overload
    def cypher(
        self, query: str, *, to_df: bool, params: dict[str, Any] | None = None
    ) -> list[dict[str, Any]] | dict[str, Any] | str | pd.DataFrame: ...

    # Spatial filters and read-outs
    def within_bounds(
        self,
        min_lat: float,
        max_lat: float,
        min_lon: float,
        max_lon: float,
        lat_field: str | None = None,
        lon_field: str | None = None,
    ) -> KnowledgeGraph: ...
    def near_point(
        self,
        center_lat: float,
        center_lon: float,
        max_distance: float,
        lat_field: str | None = None,
        lon_field: str | None = None,
    ) -> KnowledgeGraph: ...
    def near_point_km(
        self,
        center_lat: float,
        center_lon: float,
        max_distance_km: float,
        lat_field: str | None = None,
        lon_field: str | None = None,
    ) -> KnowledgeGraph: ...
    def near_point_km_from_wkt(
        self,
        center_lat: float,
        center_lon: float,
        max_distance_km: float,
        geometry_field: str | None = None,
    ) -> KnowledgeGraph: ...
    def contains_point(
        self, lat: float, lon: float, geometry_field: str | None = None
    ) -> KnowledgeGraph: ...
    def intersects_geometry(
        self, query_wkt: str, geometry_field: str | None = None
    ) -> KnowledgeGraph: ...
    def get_bounds(
        self, lat_field: str | None = None, lon_field: str | None = None
    ) -> dict[str, float] | None: ...
    def get_centroid(
        self, lat_field: str | None = None, lon_field: str | None = None
    ) -> dict[str, float] | None: ...
    def wkt_centroid(self, wkt_string: str) -> dict[str, float]: ...

    # Properties
    @property
    def node_types(self) -> list[str]: ...
    @property
    def last_mutation_stats(self) -> dict[str, int] | None: ...
