"""The module, the class and the frame every method runs in."""
import inspect
import pathlib
import re
import weakref

import pytest

import tamblewick
from tamblewick import KnowledgeGraph


def test_module_exports_in_order():
    assert tamblewick.__all__ == ["__version__", "load", "KnowledgeGraph"]
    assert tamblewick.__version__ == "0.4.21"
    assert str(inspect.signature(tamblewick.load)) == "(path)"


def test_version_is_the_one_in_cmakelists():
    # CMakeLists.txt's project() call is the one place the version is written;
    # pyproject.toml reads it from there with its own pattern.
    import tomllib

    root = pathlib.Path(__file__).resolve().parents[2]
    pattern = tomllib.loads((root / "pyproject.toml").read_text())["tool"]["scikit-build"][
        "metadata"]["version"]["regex"]
    version = re.search(pattern, (root / "CMakeLists.txt").read_text()).group("value")
    assert tamblewick.__version__ == version
    assert KnowledgeGraph().graph_info()["library_version"] == version


def test_module_init_returns_the_same_module():
    import importlib

    assert importlib.import_module("tamblewick") is tamblewick


def test_class_shape():
    assert KnowledgeGraph.__name__ == "KnowledgeGraph"
    assert KnowledgeGraph.__qualname__ == "KnowledgeGraph"
    assert str(inspect.signature(KnowledgeGraph)) == "()"
    with pytest.raises(TypeError):

        class Sub(KnowledgeGraph):
            pass

    g = KnowledgeGraph()
    with pytest.raises(AttributeError):
        g.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(g)
    assert not hasattr(g, "__dict__")


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: KnowledgeGraph(1), "KnowledgeGraph.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: KnowledgeGraph(1, 2), "KnowledgeGraph.__new__() takes 0 positional arguments but 2 were given"),
        (lambda: KnowledgeGraph(x=1), "KnowledgeGraph.__new__() got an unexpected keyword argument 'x'"),
        (lambda: KnowledgeGraph().explain(1), "KnowledgeGraph.explain() takes 0 positional arguments but 1 was given"),
        (lambda: tamblewick.load(), "load() missing 1 required positional argument: 'path'"),
        (lambda: tamblewick.load(path=1), "argument 'path': 'int' object cannot be converted to 'str'"),
    ],
)
def test_frame_errors_of_methods_that_always_exist(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def method_or_skip(name):
    if not hasattr(KnowledgeGraph, name):
        pytest.skip(f"{name} is not built yet")
    return getattr(KnowledgeGraph(), name)


@pytest.mark.parametrize(
    "name, args, kwargs, message",
    [
        ("filter", (), {}, "KnowledgeGraph.filter() missing 1 required positional argument: 'conditions'"),
        ("create_index", (), {},
         "KnowledgeGraph.create_index() missing 2 required positional arguments: 'node_type' and 'property'"),
        ("within_bounds", (), {},
         "KnowledgeGraph.within_bounds() missing 4 required positional arguments: "
         "'min_lat', 'max_lat', 'min_lon', and 'max_lon'"),
        ("filter", ({}, None, None, 4), {},
         "KnowledgeGraph.filter() takes from 1 to 3 positional arguments but 4 were given"),
        ("create_index", ("A", "b", "c"), {},
         "KnowledgeGraph.create_index() takes 2 positional arguments but 3 were given"),
        ("create_index", ("A",), {"node_type": "B", "property": "c"},
         "KnowledgeGraph.create_index() got multiple values for argument 'node_type'"),
        ("create_index", ("A", "b"), {"colour": 1},
         "KnowledgeGraph.create_index() got an unexpected keyword argument 'colour'"),
        ("to_df", (True,), {}, "KnowledgeGraph.to_df() takes 0 positional arguments but 1 was given"),
        ("create_index", (1, "b"), {}, "argument 'node_type': 'int' object cannot be converted to 'str'"),
    ],
)
def test_binding_errors(name, args, kwargs, message):
    method = method_or_skip(name)
    with pytest.raises(TypeError) as info:
        method(*args, **kwargs)
    assert str(info.value) == message


def test_bool_flags_refuse_ints():
    to_df = method_or_skip("to_df")
    with pytest.raises(TypeError, match=r"^argument 'include_type': "):
        to_df(include_type=1)


def test_negative_count_raises_the_interpreters_overflow_error():
    get_nodes = method_or_skip("get_nodes")
    with pytest.raises(OverflowError) as info:
        get_nodes(max_nodes=-1)
    assert not str(info.value).startswith("argument")


def test_properties_are_read_only():
    g = KnowledgeGraph()
    if not hasattr(g, "node_types"):
        pytest.skip("node_types is not built yet")
    with pytest.raises(AttributeError):
        g.node_types = []


def test_other_graph_must_be_a_graph():
    union = method_or_skip("union")
    with pytest.raises(TypeError) as info:
        union(5)
    assert str(info.value) == "argument 'other': 'int' object cannot be cast as 'KnowledgeGraph'"


def test_method_docs_start_with_their_text_signature():
    g = KnowledgeGraph()
    for name in dir(KnowledgeGraph):
        attr = getattr(KnowledgeGraph, name)
        if name.startswith("_") or not callable(attr):
            continue
        sig = inspect.signature(getattr(g, name))
        assert "self" not in sig.parameters
    assert str(inspect.signature(g.explain)) == "()"


def test_overlapping_call_is_refused_while_a_borrow_is_held():
    import pandas as pd

    g = KnowledgeGraph()
    for name in ("get_nodes", "clear", "type_filter", "update"):
        if not hasattr(g, name):
            pytest.skip(f"needs {name}")

    class ReentrantCount:
        def __index__(self):
            g.clear()  # exclusive borrow while get_nodes holds a shared one
            return 1

    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        g.get_nodes(max_nodes=ReentrantCount())

    g.add_nodes(pd.DataFrame({"id": [1]}), "A", "id")
    selected = g.type_filter("A")
    refused = []

    class ReentrantRead:
        def __index__(self):
            try:
                selected.explain()  # shared borrow while update holds an exclusive one
            except RuntimeError as error:
                refused.append(str(error))
            return 1

    selected.update({"x": ReentrantRead()})
    assert refused == ["Already mutably borrowed"]
    # Both borrows were released.
    assert g.explain() == "No query operations recorded"
    assert selected.explain().startswith("TYPE_FILTER")


def test_union_with_itself_takes_two_shared_borrows():
    g = KnowledgeGraph()
    if not hasattr(g, "union"):
        pytest.skip("union is not built yet")
    g.union(g)


def test_new_graph_reports_and_plan():
    g = KnowledgeGraph()
    assert g.explain() == "No query operations recorded"
    assert g.get_last_report() == {}
    assert g.get_report_history() == []
    assert g.get_operation_index() == 0


def test_load_reads_a_saved_graph_into_a_new_object(tmp_path):
    path = str(tmp_path / "graph.bin")
    g = KnowledgeGraph()
    assert g.save(path) is None
    loaded = tamblewick.load(path)
    assert type(loaded) is KnowledgeGraph and loaded is not g


@pytest.mark.skipif(
    not hasattr(tamblewick, "_raise_internal_failure"), reason="needs a build with test hooks"
)
@pytest.mark.parametrize("message", ["index 7 out of range", ""])
def test_internal_failure_escapes_except_exception_and_leaves_the_graph_usable(message):
    g = KnowledgeGraph()
    with pytest.raises(BaseException) as info:
        try:
            tamblewick._raise_internal_failure(g, message)
        except Exception:  # must not catch it
            pytest.fail("the internal failure was caught as an Exception")
    failure = type(info.value)
    assert failure.__bases__ == (BaseException,)
    assert not hasattr(tamblewick, failure.__name__)
    assert str(info.value) == (message or "internal failure without a message")
    assert g.explain() == "No query operations recorded"  # the borrow was released


def test_chain_steps_copy_plan_and_history_but_share_the_store():
    import pandas as pd

    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2]}), "A", "id")
    history = g.get_report_history()
    g2 = g.type_filter("A")
    assert g.explain() == "No query operations recorded"
    assert g2.explain() == "TYPE_FILTER A (2 nodes)"
    assert g2.get_report_history() == history

    g2.add_nodes(pd.DataFrame({"id": [3]}), "A", "id")
    assert g2.get_operation_index() == g.get_operation_index() + 1
    assert g.get_report_history() == history
    assert g2.get_report_history()[:-1] == history
    assert len(g.get_nodes()) == 2 and g2.type_filter("A").node_count() == 3
