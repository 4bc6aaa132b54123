"""tamblewick.pyi as a type checker reads it: a typical script checks clean, and
the mistakes a user makes are caught on their lines. (make stubs-check compares
the stub with the built module itself.)"""
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tamblewick

mypy_api = pytest.importorskip("mypy.api")

ROOT = Path(__file__).resolve().parents[2]

CLEAN = """\
import tamblewick
from tamblewick import KnowledgeGraph

g: KnowledgeGraph = tamblewick.load("graph.twg")
chain: KnowledgeGraph = g.type_filter("Person").filter({"age": {">=": 18}}).sort("age")
count: int = chain.node_count()
plan: str = chain.explain()
ranks = g.pagerank(top_k=3)
path = g.shortest_path("Person", 1, "Person", 2)
stats = g.last_mutation_stats
types: list[str] = g.node_types
as_frame: bool = True
rows = g.cypher("MATCH (n) RETURN n", to_df=as_frame, params={"x": 1})
"""

# (a line a user might write, what the checker says about it)
MISTAKES = [
    ("KnowledgeGraph().type_filter(3)", 'incompatible type "int"'),
    ("KnowledgeGraph().to_df(False)", "Too many positional arguments"),
    ("KnowledgeGraph().cypher('RETURN 1', params=[1])", 'No overload variant of "cypher"'),
    # EXPLAIN gives text even with to_df=True: a frame's attribute needs a check first.
    ("KnowledgeGraph().cypher('EXPLAIN RETURN 1', to_df=True).columns", 'Item "str"'),
    ("n: str = KnowledgeGraph().node_count()", "Incompatible types in assignment"),
    ("KnowledgeGraph().no_such_method()", "has no attribute"),
    ("KnowledgeGraph().node_types = []", "read-only"),
    ("tamblewick.load()", 'Missing positional argument "path"'),
]


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    folder = tmp_path_factory.mktemp("stubs")
    script = folder / "script.py"
    script.write_text(CLEAN + "".join(line + "\n" for line, _ in MISTAKES))
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("MYPYPATH", str(ROOT))
        out, err, _ = mypy_api.run([
            "--no-error-summary", "--cache-dir", str(folder / "cache"),
            "--python-version", "3.11", str(script),
        ])
    errors = {}
    for match in re.finditer(r"script\.py:(\d+): error: (.*)", out + err):
        errors.setdefault(int(match.group(1)), []).append(match.group(2))
    return errors


def test_a_typical_script_checks_clean(report):
    clean_lines = range(1, CLEAN.count("\n") + 1)
    assert {line: report[line] for line in clean_lines if line in report} == {}


@pytest.mark.parametrize("position, mistake", list(enumerate(MISTAKES)))
def test_a_mistake_is_reported_on_its_line(report, position, mistake):
    line = CLEAN.count("\n") + 1 + position
    _, complaint = mistake
    assert any(complaint in message for message in report.get(line, [])), report.get(line)


def test_install_puts_the_stubs_beside_the_module_and_in_the_stub_package(tmp_path):
    build = Path(tamblewick.__file__).parent
    if not (build / "cmake_install.cmake").is_file():
        pytest.skip("the module was not imported from a build tree")
    cmake = shutil.which("cmake", path=str(Path(sys.executable).parent)) or shutil.which("cmake")
    subprocess.run([cmake, "--install", str(build), "--prefix", str(tmp_path)],
                   check=True, capture_output=True)
    stub = (ROOT / "tamblewick.pyi").read_text()
    assert (tmp_path / "tamblewick.pyi").read_text() == stub
    assert (tmp_path / "tamblewick-stubs" / "__init__.pyi").read_text() == stub
    assert (tmp_path / "py.typed").is_file()
