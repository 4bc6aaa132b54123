"""A dict or list argument changed by Python code that reading it runs (a
value's __index__ or __float__, a key's __eq__ that a lookup asks, the
iterator of a sequence, a finalizer of a collection started while a copy or
the tuple of keyword names is made) is read as it was
given or refused with an ordinary error; never a crash.

Each case runs in a child, which a crash ends with a signal; the child
compares the call given the changing argument with the same call given the
argument's plain, unchanging equal (on a graph of its own)."""

import json
import subprocess
import sys
import textwrap

import pytest

from test_interrupt import end_child, start_child

CHILD = textwrap.dedent(
    """
    import gc
    import json
    import sys
    import pandas as pd
    import tamblewick

    def make_graph():
        n = 20
        g = tamblewick.KnowledgeGraph()
        g.add_nodes(pd.DataFrame({"id": range(n), "name": [f"p{i}" for i in range(n)],
                                  "v": [i % 7 for i in range(n)], "w": [i / 2 for i in range(n)]}),
                    "P", "id", "name")
        links = pd.DataFrame({"s": range(n - 1), "t": range(1, n), "since": range(n - 1)})
        g.add_connections(links, "K", "P", "s", "P", "t", columns=["since"])
        return g

    class Index:
        def __init__(self, number, change):
            self.number, self.change = number, change
        def __index__(self):
            self.change()
            return self.number

    class Float:
        def __init__(self, number, change):
            self.number, self.change = number, change
        def __float__(self):
            self.change()
            return self.number

    class Texts:
        # A sequence of texts (not a list) whose iteration runs `change`.
        def __init__(self, texts, change):
            self.texts, self.change = texts, change
        def __len__(self):
            return len(self.texts)
        def __getitem__(self, i):
            return self.texts[i]
        def __iter__(self):
            self.change()
            return iter(self.texts)

    def emptying(d):
        return lambda: d.clear()

    def growing(d):
        # Enough new keys that the dict moves its items to a larger table.
        return lambda: d.update({f"added{i}": i for i in range(200)})

    key_changes = []

    def colliding(text, hashed_as):
        # A str key hashed as `hashed_as`, whose __eq__ (which a lookup of
        # that text asks) runs the key_changes, set once the dicts are
        # built; each once, as a change may itself look the key up.
        class Colliding(str):
            def __hash__(self):
                return hash(hashed_as)
            def __eq__(self, other):
                while key_changes:
                    key_changes.pop()()
                return str.__eq__(self, other)
        return Colliding(text)

    def filter_ids(conditions):
        return make_graph().type_filter("P").filter(conditions).indices()

    def case_filter_value_empties():
        c = {"v": None, "w": {">=": 1.0}, "name": "p3"}
        c["v"] = Index(3, emptying(c))
        return filter_ids(c), filter_ids({"v": 3, "w": {">=": 1.0}, "name": "p3"})

    def case_filter_operator_grows():
        ops = {">=": None, "<": 5}
        ops[">="] = Float(1.0, growing(ops))
        c = {"v": ops, "w": {"<": 8}}
        return filter_ids(c), filter_ids({"v": {">=": 1.0, "<": 5}, "w": {"<": 8}})

    def traverse_ids(**filters):
        return make_graph().type_filter("P").traverse("K", **filters).indices()

    def case_traverse_filters_change():
        target = {"v": None, "w": {"<": 9}}
        target["v"] = {">=": Index(2, growing(target))}
        link = {"since": None, "x": {"is_null": True}}
        link["since"] = Index(4, emptying(link))
        changed = traverse_ids(filter_target=target, filter_connection=link)
        plain = traverse_ids(filter_target={"v": {">=": 2}, "w": {"<": 9}},
                             filter_connection={"since": 4, "x": {"is_null": True}})
        return changed, plain

    def children_lists(conditions):
        chain = make_graph().type_filter("P").traverse("K")
        return chain.children_properties_to_list("v", filter=conditions)

    def case_children_filter_empties():
        c = {"w": None, "v": {">=": 1}}
        c["w"] = {">": Float(2.0, emptying(c))}
        return children_lists(c), children_lists({"w": {">": 2.0}, "v": {">=": 1}})

    def updated(properties):
        g = make_graph()
        g.type_filter("P").update(properties)
        return g.type_filter("P").get_properties(["z", "y", "x"])["Root"]

    def case_update_values_change():
        p = {"z": None, "y": None, "x": "text"}
        p["z"] = Index(1, emptying(p))
        p["y"] = Float(2.5, growing(p))
        return updated(p), updated({"z": 1, "y": 2.5, "x": "text"})

    def rows(params):
        return make_graph().cypher("RETURN $a AS a, $b AS b, size($c) AS c", params=params)

    def case_cypher_params_change():
        p = {"a": None, "b": None, "c": [1, 2, 3]}
        p["a"] = Index(1, emptying(p))
        p["b"] = Float(2.5, growing(p))
        return rows(p), rows({"a": 1, "b": 2.5, "c": [1, 2, 3]})

    def schema(definition):
        return make_graph().define_schema(definition).get_schema_definition()

    PLAIN_SCHEMA = {
        "nodes": {"P": {"required": ["v"], "optional": ["w"], "types": {"v": "integer"}}},
        "connections": {"K": {"source": "P", "target": "P", "required_properties": ["since"]}},
    }

    def case_schema_texts_empty_their_dicts():
        node = {"required": None, "optional": ["w"], "types": {"v": "integer"}}
        definition = {"nodes": {"P": node},
                      "connections": {"K": {"source": "P", "target": "P",
                                            "required_properties": ["since"]}}}
        node["required"] = Texts(["v"], lambda: (node.clear(), definition.clear()))
        return schema(definition), schema(PLAIN_SCHEMA)

    def case_schema_key_eq_empties_its_dict():
        node = {colliding("comment", "required"): "ignored", "required": ["v"],
                "optional": ["w"], "types": {"v": "integer"}}
        definition = {"nodes": {"P": node},
                      "connections": {"K": {"source": "P", "target": "P",
                                            "required_properties": ["since"]}}}
        key_changes.append(lambda: (node.clear(), definition.clear()))
        return schema(definition), schema(PLAIN_SCHEMA)

    def case_bulk_spec_key_eq_changes_its_dict():
        frame = pd.DataFrame({"id": [100, 101], "v": [1, 2]})
        specs = [{colliding("comment", "node_type"): "ignored", "node_type": node_type,
                  "unique_id_field": "id", "node_title_field": "id", "data": frame}
                 for node_type in ("Q", "R")]
        key_changes.append(lambda: [spec.update(node_type="Changed") for spec in specs])
        changed = make_graph().add_nodes_bulk(specs)
        plain = [{"node_type": node_type, "unique_id_field": "id", "node_title_field": "id",
                  "data": frame} for node_type in ("Q", "R")]
        return changed, make_graph().add_nodes_bulk(plain)

    def case_list_emptied_by_a_finalizer_while_copied():
        # A finalizer empties the list, freeing its item array, in the
        # collection that making the list's copy starts: the value before it
        # in the dict leaves a cycle with a finalizer and makes the next new
        # container start a collection.
        g = make_graph()
        given = [str(i) * 3 for i in range(200000)]

        class Finalized:
            def __del__(self):
                given.clear()

        def arm():
            f = Finalized()
            f.me = f
            gc.set_threshold(1)

        params = {"a": Index(1, arm), "p": given}
        gc.collect()
        try:
            changed = g.cypher("RETURN $a AS a, size($p) AS n", params=params)
        finally:
            gc.set_threshold(700)
        return changed, [{"a": 1, "n": 200000}]

    def case_keywords_emptied_by_a_finalizer_while_named():
        # A finalizer empties the keyword dict, freeing its keys, in the
        # collection that making the tuple of keyword names starts: the dict
        # is complete only once the call is made.
        flag = "flag" + "x" * 600

        def keywords():
            given = {flag: [0]}
            for i in range(30):
                given["k" + str(i) * 300] = [i]
            return given

        class Finalized:
            def __del__(self):
                for obj in gc.get_objects():
                    if type(obj) is dict and len(obj) == 31 and flag in obj:
                        obj.clear()
                make_cycle()

        def make_cycle():
            f = Finalized()
            f.me = f

        def message(make):
            try:
                make()
            except TypeError as error:
                return str(error)

        plain = message(lambda: tamblewick.KnowledgeGraph(**{flag: 0}))
        gc.collect()
        gc.freeze()
        drained = [[] for _ in range(200)], [{} for _ in range(200)]
        make_cycle()
        gc.set_threshold(1)
        try:
            changed = message(lambda: tamblewick.KnowledgeGraph(**keywords()))
        finally:
            gc.set_threshold(700)
            Finalized.__del__ = lambda self: None
        return changed, plain

    try:
        changed, plain = globals()["case_" + sys.argv[1]]()
        print(json.dumps({"changed": changed, "plain": plain}, default=str), flush=True)
    except (TypeError, ValueError, KeyError, RuntimeError) as error:
        print(json.dumps({"refused": f"{type(error).__name__}: {error}"}), flush=True)
    """
)

CASES = [
    "filter_value_empties",
    "filter_operator_grows",
    "traverse_filters_change",
    "children_filter_empties",
    "update_values_change",
    "cypher_params_change",
    "schema_texts_empty_their_dicts",
    "schema_key_eq_empties_its_dict",
    "bulk_spec_key_eq_changes_its_dict",
    "list_emptied_by_a_finalizer_while_copied",
    "keywords_emptied_by_a_finalizer_while_named",
]


@pytest.mark.skipif(sys.platform == "win32", reason="needs a child's crash told by its exit code")
@pytest.mark.parametrize("case", CASES)
def test_an_argument_changed_while_read_is_read_as_given_or_refused(tmp_path, case):
    script = tmp_path / "child.py"
    script.write_text(CHILD)
    process = start_child(script, case)
    try:
        out, err = process.communicate(timeout=300)
    finally:
        end_child(process)
    assert process.returncode == 0, f"exit code {process.returncode}: {err.decode()[-2000:]}"
    outcome = json.loads(out.decode().splitlines()[-1])
    if "refused" not in outcome:
        assert outcome["changed"] == outcome["plain"]
