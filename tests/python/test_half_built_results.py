"""No list that Python code can reach is ever seen half built, neither a
result nor a copy of an argument.

A result list is made at its full size and then filled; making an item (a
dict, a list) can start a garbage collection, whose finalizers run Python.
The interpreter's list of a dict's items is made so as well, one new pair
per item. Here a finalizer walks every list `gc.get_objects()` shows, after
every container made, while each public call that gives a list, and each
call given a dict or a list, runs: one empty slot ends the child with a
segmentation fault. (Tuples are not walked: Python's own zip(), which pandas
runs while a DataFrame is made, leaves a half-built tuple in sight.)

Every public name of the module is either called below or listed as giving
no list, with the reason, and every parameter that tamblewick.pyi types as a
dict, list, tuple or sequence is given one of two or more items below, so a
method added later needs an entry here."""

import ast
import gc
import json
import subprocess
import sys
import textwrap
from pathlib import Path

import pandas as pd
import pytest

import tamblewick

from test_interrupt import end_child, start_child

# Calls whose results hold lists (or, for a DataFrame, are built from them),
# as expressions over the child's graph `g` and its selection `sel`.
CALLS = {
    "add_connections": ["g.add_connections(orphan_ends, 'J', 'P', 's', 'P', 't')"],
    "get_nodes": ["sel.get_nodes()", "sel.get_nodes(parent_info=True)"],
    "to_df": ["sel.to_df()"],
    "indices": ["sel.indices()"],
    "get_ids": ["sel.get_ids()"],
    "id_values": ["sel.id_values()"],
    "get_titles": ["sel.get_titles()"],
    "get_properties": ["sel.get_properties(['v', 'w'])"],
    "unique_values": ["sel.unique_values('v', None, None, None, None, None, None)"],
    "statistics": ["sel.statistics('w', None)"],
    "get_report_history": ["g.get_report_history()"],
    "validate_schema": ["g.validate_schema()"],
    "get_schema_definition": ["g.get_schema_definition()"],
    "shortest_path": ["g.shortest_path('P', 0, 'P', 40)"],
    "shortest_path_lengths_batch": ["g.shortest_path_lengths_batch('P', [(0, 40), (40, 0)])"],
    "shortest_path_ids": ["g.shortest_path_ids('P', 0, 'P', 40)"],
    "shortest_path_indices": ["g.shortest_path_indices('P', 0, 'P', 40)"],
    "all_paths": ["g.all_paths('P', 0, 'P', 6, 8)"],
    "connected_components": ["g.connected_components()", "g.connected_components(titles_only=True)"],
    "betweenness_centrality": ["g.betweenness_centrality()"],
    "pagerank": ["g.pagerank()"],
    "degree_centrality": ["g.degree_centrality()"],
    "closeness_centrality": ["g.closeness_centrality()"],
    "louvain_communities": ["g.louvain_communities()"],
    "label_propagation": ["g.label_propagation()"],
    "create_composite_index": ["g.create_composite_index('P', ['v', 'name'])"],
    "list_indexes": ["g.list_indexes()"],
    "list_composite_indexes": ["g.list_composite_indexes()"],
    "composite_index_stats": ["g.composite_index_stats('P', ['v', 'w'])"],
    "match_pattern": ["g.match_pattern('(a:P)-[r:K*1..3]->(b:P)')", "g.match_pattern('(a:P)-[r:K]->(b)')"],
    "cypher": [
        "g.cypher('MATCH (a:P)-[:K]->(b) RETURN a.id AS a, [a.id, b.id] AS pair, a AS node')",
        "g.cypher('MATCH (a:P)-[:K]->(b) RETURN a.id AS a, [a.id, b.id] AS pair', to_df=True)",
    ],
    "node_types": ["g.node_types"],
}

# Public names whose results hold no list, and why.
NO_LIST = {
    "KnowledgeGraph": "makes an empty graph",
    "load": "gives a KnowledgeGraph",
    "add_nodes": "a report dict; its error texts, when any, are str, made without a collection",
    "add_nodes_bulk": "a dict of counts",
    "add_connections_bulk": "a dict of counts",
    "add_connections_from_source": "a dict of counts",
    "add_connections_internal": "a dict of counts",
    "type_filter": "gives a KnowledgeGraph",
    "filter": "gives a KnowledgeGraph",
    "filter_orphans": "gives a KnowledgeGraph",
    "sort": "gives a KnowledgeGraph",
    "max_nodes": "gives a KnowledgeGraph",
    "valid_at": "gives a KnowledgeGraph",
    "valid_during": "gives a KnowledgeGraph",
    "update": "a report dict of counts",
    "node_count": "an int",
    "get_node_by_id": "one flat node dict",
    "build_id_indices": "None",
    "reindex": "None",
    "vacuum": "a dict of counts",
    "graph_info": "a flat dict",
    "get_connections": "dicts nested by node title and connection type",
    "get_last_report": "a report dict; its error texts, when any, are str",
    "subgraph_stats": "dicts of counts",
    "node_type_counts": "a dict of counts",
    "explain": "a str",
    "traverse": "gives a KnowledgeGraph",
    "selection_to_new_connections": "gives a KnowledgeGraph",
    "children_properties_to_list": "a dict of str (the lists are joined as text)",
    "calculate": "a dict of scalars or a KnowledgeGraph",
    "count": "an int, a dict of ints or a KnowledgeGraph",
    "get_schema": "a str",
    "get_selection": "a str",
    "clear": "None",
    "save": "None",
    "get_operation_index": "an int",
    "union": "gives a KnowledgeGraph",
    "intersection": "gives a KnowledgeGraph",
    "difference": "gives a KnowledgeGraph",
    "symmetric_difference": "gives a KnowledgeGraph",
    "define_schema": "gives a KnowledgeGraph",
    "has_schema": "a bool",
    "clear_schema": "gives a KnowledgeGraph",
    "shortest_path_length": "an int or None",
    "are_connected": "a bool",
    "get_degrees": "a dict of ints",
    "expand": "gives a KnowledgeGraph",
    "to_subgraph": "gives a KnowledgeGraph",
    "export": "None",
    "export_string": "a str",
    "create_index": "a flat dict",
    "drop_index": "a bool",
    "has_index": "a bool",
    "index_stats": "a flat dict or None",
    "rebuild_indexes": "an int",
    "drop_composite_index": "a bool",
    "has_composite_index": "a bool",
    "within_bounds": "gives a KnowledgeGraph",
    "near_point": "gives a KnowledgeGraph",
    "near_point_km": "gives a KnowledgeGraph",
    "near_point_km_from_wkt": "gives a KnowledgeGraph",
    "contains_point": "gives a KnowledgeGraph",
    "intersects_geometry": "gives a KnowledgeGraph",
    "get_bounds": "a flat dict or None",
    "get_centroid": "a flat dict or None",
    "wkt_centroid": "a flat dict",
    "last_mutation_stats": "a dict of counts or None",
}


# Every parameter that takes a dict, a list or another sequence, given one of
# two or more items, as expressions over the child's objects (see CHILD).
ARGUMENTS = {
    ("add_nodes", "columns"): ["g.add_nodes(extra, 'Q', 'id', columns=['v', 'w'])"],
    ("add_nodes", "skip_columns"): ["g.add_nodes(extra, 'Q', 'id', skip_columns=['v', 'w'])"],
    ("add_nodes", "column_types"): [
        "g.add_nodes(extra, 'Q', 'id', column_types={'v': 'float', 'w': 'string'})"
    ],
    ("add_connections", "columns"): [
        "g.add_connections(links, 'L', 'P', 's', 'P', 't', columns=['since', 'x'])"
    ],
    ("add_connections", "skip_columns"): [
        "g.add_connections(links, 'L', 'P', 's', 'P', 't', skip_columns=['since', 'x'])"
    ],
    ("add_connections", "column_types"): [
        "g.add_connections(links, 'L', 'P', 's', 'P', 't',"
        " column_types={'since': 'float', 'x': 'string'})"
    ],
    ("add_nodes_bulk", "nodes"): ["g.add_nodes_bulk(node_specs)"],
    ("add_connections_bulk", "connections"): ["g.add_connections_bulk(link_specs)"],
    ("add_connections_from_source", "connections"): ["g.add_connections_from_source(link_specs)"],
    ("add_connections_internal", "connections"): ["g.add_connections_internal(link_specs, False)"],
    ("type_filter", "sort"): ["g.type_filter('P', sort=['v', ('w', False)])"],
    ("filter", "conditions"): [
        "sel.filter({'v': {'>=': 1, '<': 5}, 'w': {'in': [0.5, 1.0, 1.5, 3.0]}})",
        "sel.filter({'v': 1, 'name': 'p1', 'w': {'between': [0, 9]}})",
    ],
    ("filter", "sort"): ["sel.filter({'v': 1}, sort=['w', ['name', False]])"],
    ("filter_orphans", "sort"): ["g.filter_orphans(True, sort=['v', 'w'])"],
    ("sort", "sort"): ["sel.sort(['v', ('w', False), ['name', True]])"],
    ("update", "properties"): ["sel.update({'z': 1, 'y': 2.5, 'x': 'text'})"],
    ("get_nodes", "indices"): ["sel.get_nodes(indices=[0, 1, 2])"],
    ("build_id_indices", "node_types"): ["g.build_id_indices(['P', 'P'])"],
    ("get_connections", "indices"): ["sel.get_connections(indices=[0, 1])"],
    ("get_titles", "indices"): ["sel.get_titles(indices=[0, 1])"],
    ("get_properties", "properties"): ["sel.get_properties(['v', 'w', 'name'])"],
    ("get_properties", "indices"): ["sel.get_properties(['v'], indices=[0, 1])"],
    ("unique_values", "indices"): ["sel.unique_values('v', None, None, [0, 1], None, None, None)"],
    ("traverse", "filter_target"): ["sel.traverse('K', filter_target={'v': {'>=': 1}, 'w': 2.0})"],
    ("traverse", "filter_connection"): [
        "sel.traverse('K', filter_connection={'since': {'>=': 0, '<': 100}})"
    ],
    ("traverse", "sort_target"): ["sel.traverse('K', sort_target=['v', ('w', False)])"],
    ("children_properties_to_list", "filter"): [
        "sel.traverse('K').children_properties_to_list('v', filter={'v': {'>=': 1}, 'w': 2.0})"
    ],
    ("children_properties_to_list", "sort"): [
        "sel.traverse('K').children_properties_to_list('v', sort=['v', ('w', False)])"
    ],
    ("define_schema", "schema_dict"): [
        "g.define_schema({'nodes': {'P': {'required': ['v', 'w'], 'optional': ['name', 'z'],"
        " 'types': {'v': 'integer', 'w': 'float'}}, 'Q': {'required': ['v']}},"
        " 'connections': {'K': {'source': 'P', 'target': 'P', 'cardinality': 'many-to-many',"
        " 'required_properties': ['since', 'x'], 'property_types': {'since': 'integer',"
        " 'x': 'string'}}, 'L': {'source': 'P', 'target': 'P'}}})"
    ],
    ("shortest_path_lengths_batch", "pairs"): [
        "g.shortest_path_lengths_batch('P', [(0, 40), (40, 0)])"
    ],
    ("create_composite_index", "properties"): ["g.create_composite_index('P', ['name', 'v'])"],
    ("drop_composite_index", "properties"): ["g.drop_composite_index('P', ['w', 'name'])"],
    ("has_composite_index", "properties"): ["g.has_composite_index('P', ['v', 'w'])"],
    ("composite_index_stats", "properties"): ["g.composite_index_stats('P', ['v', 'w'])"],
    ("cypher", "params"): [
        "g.cypher('RETURN size($vs) AS n, $w AS w, $name AS name',"
        " params={'vs': [1, 2, 3], 'w': 0.5, 'name': 'p1'})",
        "g.cypher('MATCH (a:P) WHERE a.v = $v AND a.w >= $w RETURN a.id AS id',"
        " params={'v': 1, 'w': 0.5}, to_df=True)",
    ],
}

STUB = Path(__file__).resolve().parents[2] / "tamblewick.pyi"


def names_in(annotation):
    return {node.id for node in ast.walk(annotation) if isinstance(node, ast.Name)}


def container_parameters():
    """(method, parameter) for each parameter that tamblewick.pyi types as a
    dict, list, tuple or sequence, directly or through one of its aliases
    (make stubs-check keeps the stub true to the module)."""
    tree = ast.parse(STUB.read_text())
    containers = {"dict", "list", "tuple", "Sequence"}
    for node in tree.body:
        if (isinstance(node, ast.AnnAssign) and names_in(node.annotation) == {"TypeAlias"}
                and names_in(node.value) & containers):
            containers.add(node.target.id)
    found = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.FunctionDef):
            arguments = node.args.posonlyargs + node.args.args + node.args.kwonlyargs
            found |= {(node.name, a.arg) for a in arguments
                      if a.annotation is not None and names_in(a.annotation) & containers}
    return found


def public_names():
    """The module's public functions and classes and every public method and
    property of its classes (a chained call gives a KnowledgeGraph too)."""
    names = []
    for name, obj in vars(tamblewick).items():
        if name.startswith("_") or not callable(obj):
            continue
        names.append(name)
        if isinstance(obj, type):
            names += [attr for attr in vars(obj) if not attr.startswith("_")]
    return names


def test_every_public_name_is_called_or_said_to_give_no_list():
    names = public_names()
    assert len(names) == len(set(names))
    assert not set(CALLS) & set(NO_LIST)
    missing = [name for name in names if name not in CALLS and name not in NO_LIST]
    assert not missing, f"add these to CALLS or NO_LIST: {missing}"
    gone = sorted((set(CALLS) | set(NO_LIST)) - set(names))
    assert not gone, f"no longer public: {gone}"


def test_every_dict_or_list_parameter_is_given_one():
    parameters = container_parameters()
    assert ("filter", "conditions") in parameters and ("sort", "sort") in parameters
    missing = sorted(parameters - set(ARGUMENTS))
    assert not missing, f"add calls given two or more items to ARGUMENTS: {missing}"
    gone = sorted(set(ARGUMENTS) - parameters)
    assert not gone, f"no longer a dict or list parameter: {gone}"


CHILD = textwrap.dedent(
    """
    import gc
    import json
    import sys
    import pandas as pd
    import tamblewick

    n = 50
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"id": range(n), "name": [f"p{i}" for i in range(n)],
                      "v": [i % 7 for i in range(n)], "w": [i / 2 for i in range(n)]}),
        "P", "id", "name")
    # A path 0 -> 49 with shortcuts, so there are several paths between two nodes.
    edges = [(i, i + 1) for i in range(n - 1)] + [(i, i + 2) for i in range(0, n - 2, 5)]
    g.add_connections(pd.DataFrame({"s": [s for s, _ in edges], "t": [t for _, t in edges],
                                    "since": range(len(edges))}),
                      "K", "P", "s", "P", "t", columns=["since"])
    g.create_index("P", "v")
    g.create_index("P", "w")
    g.create_composite_index("P", ["v", "w"])
    g.create_composite_index("P", ["w", "name"])
    g.define_schema({"nodes": {"P": {"required": ["missing"]}}})
    sel = g.type_filter("P")
    orphan_ends = pd.DataFrame({"s": [0, 999], "t": [1, 2]})
    extra = pd.DataFrame({"id": [100, 101], "v": [1, 2], "w": [0.5, 1.5]})
    links = pd.DataFrame({"s": [0, 1], "t": [2, 3], "since": [1, 2], "x": [3, 4]})
    node_specs = [{"node_type": t, "unique_id_field": "id", "node_title_field": "id", "data": extra}
                  for t in ("Q", "R")]
    link_frame = pd.DataFrame({"source_id": [0, 1], "target_id": [2, 3]})
    link_specs = [{"source_type": "P", "target_type": "P", "connection_name": c, "data": link_frame}
                  for c in ("L", "M")]

    armed = False

    def walk():
        for obj in gc.get_objects():
            if type(obj) is list:
                for item in obj:
                    pass

    class Finalized:
        def __del__(self):
            if armed:
                walk()
                make_cycle()

    def make_cycle():
        f = Finalized()
        f.me = f

    def holds_list(value):
        if isinstance(value, pd.DataFrame) or type(value) in (list, tuple):
            return True
        if isinstance(value, dict):
            return any(holds_list(v) for v in value.values())
        return False

    for expression in json.load(sys.stdin):
        print("start", expression, flush=True)
        call = compile(expression, "<call>", "eval")
        # Only what this call makes is walked: cheap, and all of it. A full
        # collection first empties the free lists of small tuples, from
        # which new pairs would otherwise come without counting.
        gc.collect()
        gc.freeze()
        # New lists and dicts come from free lists of dead ones first (the
        # compiler leaves many), and those count for no collection: empty
        # the free lists, so each new container the call makes counts.
        drained = [[] for _ in range(200)], [{} for _ in range(200)]
        armed = True
        make_cycle()
        gc.set_threshold(1)
        result = eval(call)
        gc.set_threshold(700)
        armed = False
        del drained
        print("holds_list" if holds_list(result) else "no_list", flush=True)
    print("done", flush=True)
    """
)


def run_calls(script, expressions):
    """Runs `expressions` in a child; gives the child's exit code, the
    expressions it started and what each finished one gave."""
    process = start_child(script, stdin=subprocess.PIPE)
    try:
        out, err = process.communicate(json.dumps(expressions).encode(), timeout=600)
    finally:
        end_child(process)
    lines = out.decode().splitlines()
    started = [line.split(" ", 1)[1] for line in lines if line.startswith("start ")]
    gave = [line for line in lines if line in ("holds_list", "no_list")]
    return process.returncode, started, dict(zip(started, gave)), err.decode()


def run_each(script, expressions):
    """Runs every expression in a child, a new child going on after one that
    died; gives {expression: how its child died} and what each finished one
    gave."""
    remaining = list(expressions)
    crashed, gave = {}, {}
    while remaining:
        code, started, finished, err = run_calls(script, remaining)
        gave.update(finished)
        if code == 0:
            break
        assert started, f"the child failed before its first call: {err[-2000:]}"
        # The call that was running died: note it and go on with the rest.
        crashed[started[-1]] = f"exit code {code}: {err[-500:]}"
        remaining = remaining[len(started):]
    return crashed, gave


@pytest.mark.skipif(sys.platform == "win32", reason="needs a child's crash told by its exit code")
def test_a_finalizer_walking_every_list_meets_no_half_built_result(tmp_path):
    script = tmp_path / "child.py"
    script.write_text(CHILD)
    crashed, gave = run_each(script, [e for calls in CALLS.values() for e in calls])
    assert not crashed, f"died in {list(crashed)}: {crashed}"
    no_list = [e for e, result in gave.items() if result != "holds_list"]
    assert not no_list, f"these give no list; list them in NO_LIST: {no_list}"


@pytest.mark.skipif(sys.platform == "win32", reason="needs a child's crash told by its exit code")
def test_a_finalizer_walking_every_list_meets_no_half_built_copy_of_an_argument(tmp_path):
    script = tmp_path / "child.py"
    script.write_text(CHILD)
    crashed, _ = run_each(script, [e for calls in ARGUMENTS.values() for e in calls])
    assert not crashed, f"died in {list(crashed)}: {crashed}"



def test_the_empty_tuple_stays_out_of_the_collectors_sight():
    """A result or an argument's copy with no items is the interpreter's one
    empty tuple, which the collector never tracks: the builders that keep a
    container hidden while they fill it must not start tracking that one."""
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2]}), "P", "id")
    assert not gc.is_tracked(())
    assert g.type_filter("P").get_properties([]) == {"Root": [(), ()]}
    assert g.cypher("RETURN size($p) AS n", params={"p": []}) == [{"n": 0}]
    assert not gc.is_tracked(())
