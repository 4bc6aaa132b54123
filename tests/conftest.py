# Test files live in one folder per capability; the helpers they share stay
# here, importable from every folder.
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
