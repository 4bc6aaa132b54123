"""Random mutations of condition dicts and sort specs, the user text that
reaches the filter and sort parsers, passed through filter(), type_filter(),
sort() and traverse() on a small graph; and of Cypher parameters and
match_pattern's arguments, whose items' protocols change their containers.

Each target runs for TW_FUZZ_SECONDS (default 8) seconds; `make fuzz` runs
them for longer. The generator's seed is fixed, so a failing case repeats.
Every call must return a graph or raise an ordinary error: a crash, a
sanitizer report or an InternalFailure (which is no Exception) fails."""

import datetime
import decimal
import math
import os
import random
import time

import numpy as np
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

BUDGET_SECONDS = float(os.environ.get("TW_FUZZ_SECONDS", "8"))
OPERATORS = ["==", "!=", ">", ">=", "<", "<=", "in", "between", "is_null", "is_not_null",
             "contains", "starts_with", "ends_with", "", "IN", "=\0=", "\u00e9"]
KEYS = ["age", "name", "title", "id", "type", "missing", "", "a\0b", "\u00e9" * 30]
CONDITION_SEEDS = [
    {"age": 30},
    {"age": {">": 35}},
    {"name": {"in": ["Ann", "Bo"]}},
    {"age": {"between": [30, 45]}, "type": "Person"},
    {"title": {"starts_with": "A"}, "id": {"!=": 2}},
    {"age": {"is_null": True}},
    {"name": {"contains": "o", "ends_with": "o"}},
]
SORT_SEEDS = ["age", ("name", False), ["age", ("title", True), ["id", False]], ["name"]]


class HostileError(Exception):
    pass


ORDINARY_ERRORS = (TypeError, ValueError, KeyError, OverflowError, HostileError)


class Hostile:
    """A value whose protocols run code that changes the containers of the
    input it sits in, or fails."""

    def __init__(self, rng, containers, number):
        self.rng = rng
        self.containers = containers
        self.number = number

    def disturb(self):
        if not self.containers:
            return
        target = self.rng.choice(self.containers)
        action = self.rng.randrange(4)
        if action == 3:
            raise HostileError("hostile protocol")
        if isinstance(target, list):
            if action == 0:
                target.clear()
            else:
                target.extend([self.number] * self.rng.randrange(50))
        elif isinstance(target, dict):
            if action == 0:
                target.clear()
            else:
                target[f"added{self.rng.randrange(1000)}"] = self.number

    def __index__(self):
        self.disturb()
        return self.number

    def __float__(self):
        self.disturb()
        return float(self.number)

    def __str__(self):
        self.disturb()
        return str(self.number)

    def __eq__(self, other):
        self.disturb()
        return False

    def __hash__(self):
        # Hashing also happens while the test builds its input: a failure
        # here would only stop the test, not reach the library.
        try:
            self.disturb()
        except HostileError:
            pass
        return hash(self.number)


class Mutator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.containers = []

    def scalar(self):
        rng = self.rng
        pool = [
            0, -1, 2**63, 2**64, -(2**63) - 1, 10**100, 1.5, math.nan, math.inf, -0.0,
            "", "Ann", "a\0b", "\ud800", "\u00e9" * 50, None, True, False, b"x",
            datetime.date(2020, 1, 1), datetime.datetime(2020, 1, 1, 12), np.int64(40),
            np.float32(1.5), np.bool_(True), decimal.Decimal("35.5"), object(), (1, 2),
        ]
        if rng.random() < 0.2:
            return Hostile(rng, self.containers, rng.choice([0, 30, 40, 2**70, -5]))
        return rng.choice(pool)

    def value(self, depth=0):
        roll = self.rng.random()
        if depth < 2 and roll < 0.2:
            items = [self.value(depth + 1) for _ in range(self.rng.randrange(4))]
            self.containers.append(items)
            return items
        if depth < 2 and roll < 0.3:
            operators = {self.rng.choice(OPERATORS): self.value(depth + 1)
                         for _ in range(self.rng.randrange(3))}
            self.containers.append(operators)
            return operators
        return self.scalar()

    def key(self):
        if self.rng.random() < 0.1:
            return self.rng.choice([5, None, ("age",), 1.5])
        return self.rng.choice(KEYS)

    def conditions(self):
        self.containers = []
        conditions = {k: (dict(v) if isinstance(v, dict) else v)
                      for k, v in self.rng.choice(CONDITION_SEEDS).items()}
        for _ in range(self.rng.randrange(1, 4)):
            roll = self.rng.random()
            if roll < 0.4:
                conditions[self.key()] = self.value()
            elif roll < 0.7 and conditions:
                key = self.rng.choice(list(conditions))
                conditions[key] = {self.rng.choice(OPERATORS): self.value()}
            elif conditions:
                del conditions[self.rng.choice(list(conditions))]
        self.containers.append(conditions)
        return conditions

    def sort_item(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.3:
            return rng.choice(KEYS)
        if roll < 0.5:
            return (rng.choice(KEYS), rng.choice([True, False, 1, None]))
        if roll < 0.7:
            items = [rng.choice(KEYS), rng.choice([True, False, "x"])][: rng.randrange(4)]
            self.containers.append(items)
            return items
        return self.scalar()

    def sort(self):
        self.containers = []
        rng = self.rng
        if rng.random() < 0.3:
            spec = rng.choice(SORT_SEEDS)
            return list(spec) if isinstance(spec, list) else spec
        if rng.random() < 0.2:
            return self.sort_item()
        spec = [self.sort_item() for _ in range(rng.randrange(4))]
        self.containers.append(spec)
        return spec


    def params(self):
        """A params dict of scalars and lists (and the odd nested list or
        dict) whose Hostile items change the lists and the dict."""
        self.containers = []
        rng = self.rng
        params = {}
        for name in rng.sample(PARAM_NAMES, rng.randrange(1, len(PARAM_NAMES) + 1)):
            if rng.random() < 0.5:
                items = [self.value(1) for _ in range(rng.randrange(40))]
                self.containers.append(items)
                params[name] = tuple(items) if rng.random() < 0.2 else items
            else:
                params[name] = self.value()
        if rng.random() < 0.1:
            params[self.key()] = self.scalar()
        self.containers.append(params)
        return params


PARAM_NAMES = ["p", "a", "names"]
CYPHER_QUERIES = [
    "RETURN $p AS p",
    "RETURN $p AS p, size($p) AS n, $a AS a",
    "UNWIND $p AS x RETURN x",
    "MATCH (n:Person) WHERE n.age > $a RETURN n.name AS name",
    "MATCH (n:Person) WHERE n.name IN $names RETURN n.name AS name",
    "MATCH (n:Person) WHERE n.age IN $p OR n.name = $a RETURN count(n) AS c",
]
PATTERNS = ["(p:Person)", "(a:Person)-[:KNOWS]->(b:Person)", "(a)-[]->(b)"]


@pytest.fixture(scope="module")
def graph():
    people = pd.DataFrame({
        "id": [1, 2, 3, 4],
        "name": ["Ann", "Bo", "Cy", None],
        "age": [30, 40, None, 50],
    })
    g = KnowledgeGraph()
    g.add_nodes(people, "Person", "id", "name")
    g.add_connections(pd.DataFrame({"s": [1, 2, 3], "t": [2, 3, 4]}), "KNOWS",
                      "Person", "s", "Person", "t")
    return g


def run_for_budget(case):
    deadline = time.monotonic() + BUDGET_SECONDS
    runs = 0
    while time.monotonic() < deadline:
        case()
        runs += 1
    assert runs > 0


def outcome(call):
    try:
        result = call()
    except ORDINARY_ERRORS:
        return None
    result.node_count()
    return result


def test_mutated_conditions_give_a_graph_or_an_ordinary_error(graph):
    mutator = Mutator(1214)

    def case():
        choice = mutator.rng.randrange(3)
        if choice == 0:
            outcome(lambda: graph.filter(mutator.conditions()))
        elif choice == 1:
            outcome(lambda: graph.type_filter("Person").traverse(
                "KNOWS", filter_target=mutator.conditions()))
        else:
            outcome(lambda: graph.filter(mutator.conditions(), sort=mutator.sort()))

    run_for_budget(case)


def test_mutated_sort_specs_give_a_graph_or_an_ordinary_error(graph):
    mutator = Mutator(2026)

    def case():
        ascending = mutator.rng.choice([None, True, False])
        outcome(lambda: graph.sort(mutator.sort(), ascending=ascending))
        outcome(lambda: graph.type_filter("Person", sort=mutator.sort()))

    run_for_budget(case)


def rows_or_ordinary_error(call):
    try:
        rows = call()
    except ORDINARY_ERRORS:
        return None
    except RuntimeError as error:
        # A query that the parameters leave unanswerable (one missing, ...).
        assert str(error).startswith("Cypher")
        return None
    assert isinstance(rows, list)
    return rows


def test_mutated_cypher_params_give_rows_or_an_ordinary_error(graph):
    mutator = Mutator(4711)

    def case():
        query = mutator.rng.choice(CYPHER_QUERIES)
        rows_or_ordinary_error(lambda: graph.cypher(query, params=mutator.params()))

    run_for_budget(case)


def test_mutated_match_pattern_arguments_give_matches_or_an_ordinary_error(graph):
    mutator = Mutator(9001)

    def case():
        pattern = mutator.rng.choice(PATTERNS)
        params = mutator.params()
        limit = params.get("p") if mutator.rng.random() < 0.5 else mutator.scalar()
        rows_or_ordinary_error(lambda: graph.match_pattern(pattern, max_matches=limit))

    run_for_budget(case)
