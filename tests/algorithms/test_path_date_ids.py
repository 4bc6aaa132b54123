"""Path methods find nodes whose ids are dates from every date form that
get_node_by_id takes (date, datetime, pandas Timestamp, numpy datetime64),
as source and as target, in the pairs of the batch too: a date is never
looked for as a missing id."""

import datetime

import numpy as np
import pandas as pd
import pytest

import tamblewick

DAYS = [datetime.date(2020, 1, d) for d in (1, 2, 3, 4)]
FIRST, THIRD, LONE = DAYS[0], DAYS[2], DAYS[3]
MISSING = datetime.date(2021, 5, 5)

# Each a date's other forms; the datetimes carry a time of day, which the
# lookup leaves out as get_node_by_id does.
FORMS = {
    "date": lambda d: d,
    "datetime": lambda d: datetime.datetime.combine(d, datetime.time(13, 30)),
    "Timestamp": lambda d: pd.Timestamp(d) + pd.Timedelta(hours=8),
    "datetime64[D]": lambda d: np.datetime64(d, "D"),
    "datetime64[ns]": lambda d: np.datetime64(datetime.datetime.combine(d, datetime.time(7)), "ns"),
}

METHODS = [
    "shortest_path",
    "shortest_path_length",
    "shortest_path_ids",
    "shortest_path_indices",
    "are_connected",
    "all_paths",
    "shortest_path_lengths_batch",
]


def day_node(d):
    return {"type": "D", "title": d.isoformat(), "id": d.isoformat()}


PATH = {"path": [day_node(d) for d in DAYS[:3]], "connections": ["NEXT", "NEXT"], "length": 2}
# The answers from the first day to the third, and from the first to the
# day that no connection reaches.
FOUND = {
    "shortest_path": PATH,
    "shortest_path_length": 2,
    "shortest_path_ids": [d.isoformat() for d in DAYS[:3]],
    "shortest_path_indices": [0, 1, 2],
    "are_connected": True,
    "all_paths": [PATH],
    "shortest_path_lengths_batch": [2],
}
NO_PATH = {
    "shortest_path": None,
    "shortest_path_length": None,
    "shortest_path_ids": None,
    "shortest_path_indices": None,
    "are_connected": False,
    "all_paths": [],
    "shortest_path_lengths_batch": [None],
}


@pytest.fixture(params=[False, True], ids=["scan", "id index"])
def days(request):
    """Day 1 -> day 2 -> day 3, day 4 alone; ids loaded as dates."""
    g = tamblewick.KnowledgeGraph()
    frame = pd.DataFrame({"day": pd.to_datetime(DAYS), "name": [d.isoformat() for d in DAYS]})
    g.add_nodes(frame, "D", "day", "name", column_types={"day": "datetime"})
    links = pd.DataFrame({"s": pd.to_datetime(DAYS[:2]), "t": pd.to_datetime(DAYS[1:3])})
    g.add_connections(
        links, "NEXT", "D", "s", "D", "t", column_types={"s": "datetime", "t": "datetime"}
    )
    if request.param:
        g.build_id_indices()
    return g


def call(g, method, source, target):
    if method == "shortest_path_lengths_batch":
        return g.shortest_path_lengths_batch("D", [(source, target)])
    extra = (5,) if method == "all_paths" else ()
    return getattr(g, method)("D", source, "D", target, *extra)


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("form", FORMS.values(), ids=FORMS.keys())
def test_a_date_id_finds_its_node_as_source_and_target(days, method, form):
    assert days.get_node_by_id("D", form(FIRST))["id"] == FIRST.isoformat()
    assert call(days, method, form(FIRST), form(THIRD)) == FOUND[method]
    # Each end in the date form, the other as a date.
    assert call(days, method, form(FIRST), THIRD) == FOUND[method]
    assert call(days, method, FIRST, form(THIRD)) == FOUND[method]
    assert call(days, method, form(FIRST), form(LONE)) == NO_PATH[method]
    assert call(days, method, form(LONE), form(FIRST)) == NO_PATH[method]


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("form", FORMS.values(), ids=FORMS.keys())
def test_a_date_that_no_node_has_is_named_in_the_error(days, method, form):
    role = {0: "Source node", 1: "Target node"}
    for side, ends in enumerate([(form(MISSING), FIRST), (FIRST, form(MISSING))]):
        if method == "shortest_path_lengths_batch":
            expected = "Node with id DateTime(2021-05-05) not found in type 'D'"
        else:
            expected = f"{role[side]} with id DateTime(2021-05-05) not found in type 'D'"
        with pytest.raises(ValueError) as raised:
            call(days, method, *ends)
        assert str(raised.value) == expected


def test_batch_takes_every_date_form_in_its_pairs(days):
    forms = list(FORMS.values())
    pairs = [(forms[i](FIRST), forms[-1 - i](DAYS[i])) for i in range(len(DAYS))]
    pairs += [(forms[2](LONE), forms[3](LONE)), (forms[4](THIRD), forms[0](FIRST))]
    assert days.shortest_path_lengths_batch("D", pairs) == [0, 1, 2, None, 0, 2]
    with pytest.raises(ValueError, match=r"^Node with id DateTime\(2021-05-05\) not found in type 'D'$"):
        days.shortest_path_lengths_batch("D", pairs + [(forms[1](MISSING), FIRST)])
