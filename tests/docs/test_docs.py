"""The examples of the guides in docs/ run here, so a page cannot drift from
the code.

A page is read as a sequence of fenced blocks:
- a ```python block runs in a namespace shared by the whole page, in page order;
  when a ```text block follows it, what the code prints must equal that text;
- a ```cypher block runs as make_graph().cypher(query), on a fresh graph from
  the page's own make_graph(); the ```text block after it holds the result as a
  Python literal, or "ValueError: ..." / "RuntimeError: ..." for a failure.
"""
import ast
import contextlib
import io
import re
from pathlib import Path

import pytest

DOCS = Path(__file__).resolve().parents[2] / "docs"
FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.M | re.S)
FAILURE = re.compile(r"^(ValueError|RuntimeError|KeyError|TypeError): ", re.S)


def blocks(page):
    return [(m.group(1), m.group(2)) for m in FENCE.finditer((DOCS / page).read_text())]


def examples(page):
    """(kind, code, expected text or None, line label) for every runnable block."""
    found, parts = [], blocks(page)
    for i, (kind, code) in enumerate(parts):
        if kind not in ("python", "cypher"):
            continue
        following = parts[i + 1] if i + 1 < len(parts) else None
        expected = following[1] if following and following[0] == "text" else None
        found.append((kind, code, expected, code.splitlines()[0]))
    return found


def run_cypher(namespace, query):
    try:
        return namespace["make_graph"]().cypher(query.strip())
    except (ValueError, RuntimeError, KeyError, TypeError) as error:
        return f"{type(error).__name__}: {error}"


def check_page(page):
    namespace = {}
    for kind, code, expected, label in examples(page):
        if kind == "python":
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                exec(compile(code, f"{page}: {label}", "exec"), namespace)
            if expected is not None:
                assert out.getvalue() == expected, f"{page}: {label}"
            continue
        assert expected is not None, f"{page}: no result shown for {label}"
        got = run_cypher(namespace, code)
        if FAILURE.match(expected):
            assert got == expected.strip(), f"{page}: {label}"
        else:
            assert got == ast.literal_eval(expected), f"{page}: {label}"


@pytest.mark.parametrize("page", ["cypher.md", "export.md", "query-chain.md"])
def test_every_example_of_the_page_shows_its_real_result(page, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # the export examples write files
    assert examples(page), f"{page} has no examples"
    check_page(page)

