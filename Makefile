# make demo  - install everything, build, run examples/quickstart.py
# make test  - install everything, build, run the C++ and Python tests
# See README.md for the other targets.

VENV   := .venv
PYTHON := $(abspath $(VENV)/bin/python)
CMAKE  := $(VENV)/bin/cmake
CTEST  := $(VENV)/bin/ctest
NPROC  := $(shell nproc)
# pytest workers (pytest-xdist); 'auto' is one per core. PYTEST_JOBS=0 runs the
# suite in one process, as when a failure needs its order reproduced.
PYTEST_JOBS ?= auto
# Parallel compile jobs; empty lets ninja choose. Lower it when builds share the machine.
JOBS   ?=
# Compiles go through ccache (set-up installs it). Read when a build is first
# configured, after set-up has run, so a fresh machine uses it from the start.
LAUNCHER = $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Paths are hashed relative to the checkout, so every clone of the project on
# the machine (CI's fresh one among them) reuses the objects another compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

# $(call configure,BUILD_DIR,EXTRA_FLAGS): configure BUILD_DIR once. It is
# configured again only when it was never configured successfully; after that
# ninja re-runs cmake by itself whenever CMakeLists.txt or the source list changes.
define configure
	@if [ ! -f $(1)/CMakeCache.txt ] || [ ! -f $(1)/build.ninja ]; then \
	  set -x; $(CMAKE) -S . -B $(1) -G Ninja \
	    -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	    -DTW_BUILD_TESTS=ON -DPython_EXECUTABLE=$(PYTHON) $(LAUNCHER) $(2); \
	fi
endef

# The interpreter is not built with ASan, so the sanitizer runtimes must be
# preloaded for it to load the instrumented module.
ASAN_PRELOAD = $(shell g++ -print-file-name=libasan.so) $(shell g++ -print-file-name=libubsan.so)
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: setup build demo test stubs-check build-asan test-asan fuzz install clean format format-check layers-check

setup:
	@bash scripts/setup.sh

build: setup
	$(call configure,build/release,-DCMAKE_BUILD_TYPE=Release)
	$(CMAKE) --build build/release -j $(JOBS)

demo: build
	PYTHONPATH=build/release $(PYTHON) examples/quickstart.py

test: build
	$(CTEST) --test-dir build/release --output-on-failure -j $(NPROC)
	PYTHONPATH=build/release $(PYTHON) -m pytest -q -n $(PYTEST_JOBS) tests
	$(MAKE) --no-print-directory stubs-check

# tamblewick.pyi must describe the built module exactly: every method, argument,
# default and property. Run from the root, where mypy finds the stub file.
stubs-check: build
	PYTHONPATH=build/release $(PYTHON) -m mypy.stubtest tamblewick

build-asan: setup
	$(call configure,build/asan,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=ON)
	$(CMAKE) --build build/asan -j $(JOBS)

# The C++ test binary is linked with the sanitizers itself: no preload needed.
# --capture=sys leaves the real stderr alone, so a sanitizer report that kills
# the interpreter is printed instead of lost in pytest's capture file.
# PYTHONMALLOC=malloc: the interpreter's own allocator serves objects from its
# arenas, where the sanitizer sees no freed block; with malloc, reading a freed
# list item or str is reported like any other use after free.
test-asan: build-asan
	$(SANITIZER_ENV) $(CTEST) --test-dir build/asan --output-on-failure -j $(NPROC)
	$(SANITIZER_ENV) PYTHONMALLOC=malloc LD_PRELOAD="$(ASAN_PRELOAD)" PYTHONPATH=build/asan \
	  $(PYTHON) -m pytest -q -n $(PYTEST_JOBS) --capture=sys tests

# Long fuzzing runs by hand, with clang (apt-get install clang): the libFuzzer
# target of the WKT reader for FUZZ_SECONDS, growing build/fuzz/corpus-wkt
# from the seed corpus; then the Python-side mutation tests for as long.
FUZZ_SECONDS ?= 600
fuzz: setup
	$(call configure,build/fuzz,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTW_SANITIZE=ON -DTW_FUZZERS=ON)
	$(CMAKE) --build build/fuzz --target fuzz_wkt -j
	mkdir -p build/fuzz/corpus-wkt
	build/fuzz/fuzz_wkt -max_total_time=$(FUZZ_SECONDS) build/fuzz/corpus-wkt tests/fuzz/seeds/wkt
	$(MAKE) build-asan
	TW_FUZZ_SECONDS=$(FUZZ_SECONDS) $(SANITIZER_ENV) PYTHONMALLOC=malloc LD_PRELOAD="$(ASAN_PRELOAD)" \
	  PYTHONPATH=build/asan $(PYTHON) -m pytest -q --capture=sys tests/python/test_fuzz_inputs.py

# Sources are formatted with the root .clang-format; CI refuses unformatted code
# and includes that point up the layers.
FORMATTED = $(shell git ls-files 'src/*.h' 'src/*.cpp' 'tests/cpp/*.h' 'tests/cpp/*.cpp')

format: setup
	@echo "clang-format: $(words $(FORMATTED)) files"; clang-format -i $(FORMATTED)

format-check: setup
	@echo "clang-format check: $(words $(FORMATTED)) files"; clang-format --dry-run --Werror $(FORMATTED)

layers-check:
	python3 scripts/check_layers.py

install: setup
	$(VENV)/bin/pip install .

clean:
	rm -rf build
