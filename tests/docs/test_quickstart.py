"""examples/quickstart.py, which `make demo` runs, stays a working tour."""
import os
import resource
import subprocess
import sys
from pathlib import Path

import tamblewick

QUICKSTART = Path(__file__).resolve().parents[2] / "examples" / "quickstart.py"


def children_cpu_seconds():
    """The CPU time of this process's ended children: a busy machine
    stretches a child's wall-clock time, not this."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def test_quickstart_runs_the_whole_tour_quickly_and_leaves_no_files(tmp_path):
    env = dict(os.environ, PYTHONPATH=str(Path(tamblewick.__file__).parent))
    started = children_cpu_seconds()
    # The timeout only guards against a hang.
    done = subprocess.run(
        [sys.executable, str(QUICKSTART)], cwd=tmp_path, env=env,
        capture_output=True, text=True, timeout=600,
    )
    elapsed = children_cpu_seconds() - started
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    lines = done.stdout.splitlines()
    # One line of output per stop of the tour, with its real result.
    expected = [
        "tamblewick " + tamblewick.__version__,
        "cypher: [{'company': 'Fjord Labs', 'staff': 2, 'mean_age': 44.0}, "
        "{'company': 'Northwind', 'staff': 2, 'mean_age': 36.0}]",
        "cypher write: {'nodes_created': 0, 'relationships_created': 0, 'properties_set': 3, "
        "'nodes_deleted': 0, 'relationships_deleted': 0, 'properties_removed': 0}",
        "mean age per company: {'Fjord Labs': 44.0, 'Northwind': 36.0}",
        "pagerank top 3: [('Northwind', 0.252), ('Emil', 0.175), ('Cyril', 0.171)]",
        "communities: {0: ['Ada', 'Brook', 'Cyril', 'Fjord Labs'], "
        "1: ['Dana', 'Emil', 'Northwind']}",
        "shortest path Brook -> Dana: ['Brook', 'Cyril', 'Emil', 'Dana'] "
        "['KNOWS', 'KNOWS', 'KNOWS']",
        "loaded again: {'Person': 5, 'Company': 2}",
        "exported: ['people.graphml', 'people.twg']",
    ]
    for line in expected:
        assert line in lines
    # Its files went to a temporary directory, not into the working directory.
    assert list(tmp_path.iterdir()) == []
    # Generous for the sanitizer build; the tour itself takes a fraction of it.
    assert elapsed < 10
