"""Where the two real graphs of ../shared/data are: the first `shared/data`
folder above this checkout, wherever the checkout sits below it."""

from __future__ import annotations

from pathlib import Path

DATA = next((p / "shared" / "data" for p in Path(__file__).resolve().parents
             if (p / "shared" / "data").is_dir()), Path("../shared/data"))
REAL = {"facebook": "facebook_combined.txt", "oregon": "oregon1_010331.txt"}


def real_graph_path(name: str) -> Path:
    return DATA / REAL[name]
