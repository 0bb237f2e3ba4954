# The two commands a newcomer needs: `make run` and `make test`.
# Everything else here is what those two are made of.

SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu)
# Darwin takes the macOS branch of the targets below (HOST_OS=Darwin forces
# it, for make -n on another machine).
HOST_OS ?= $(shell uname -s)

.PHONY: all deps build run test lint unit e2e example docs asan tsan fuzz bench bench-floors package clean

all: build

deps:
	@scripts/install-deps

ifeq ($(HOST_OS),Darwin)
include scripts/macos.mk
else
build/build.ninja:
	cmake --preset default >/dev/null

build: deps build/build.ninja
	cmake --build build -j $(JOBS)
	@ln -sf build/compile_commands.json compile_commands.json

# Starts the application with app/ as its working directory, with the
# services' tools reachable: Debian's python3 (which has uvicorn) first on
# PATH, malvex importable, and pelmo's bun.
run: build
	cd app && env PATH="$(CURDIR)/scripts/run-path:$(CURDIR)/pelmo/node_modules/.bin:$$PATH" \
	  PYTHONPATH="$(CURDIR)$${PYTHONPATH:+:$$PYTHONPATH}" \
	  ../build/app/ferroglen-os

# clang-tidy 14 (the checks of .clang-tidy, exceptions escaping included)
# over the framework and the application, and clang-format 14 and 19 over
# every source (install-deps installs them).
lint: build
	scripts/lint --all-versions build

unit: build
	ctest --test-dir build -L unit --output-on-failure -j $(JOBS)

e2e: build
	ctest --test-dir build -L e2e --output-on-failure -j 4

# examples/hello, outside the product, against the framework installed from
# this build into a temporary prefix, its checks run under Xvfb.
example: build
	scripts/example-check build tests/e2e/xvfb-run-wm --
endif

build-asan/build.ninja:
	cmake --preset asan >/dev/null

asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan -L unit --output-on-failure -j $(JOBS)
	# The 100,000-request burst and the hundred-odd 1 MB events are load tests:
	# under ASan they take minutes, its quarantine hides the memory they judge,
	# and they prove nothing the normal build does not.
	ctest --test-dir build-asan -L e2e -E 'a_burst_of_requests|large_events_for_listeners' --output-on-failure -j 4

# The tests where threads meet (label tsan) under ThreadSanitizer. The build
# leaves the toolkit out: these tests need no display.
build-tsan/build.ninja:
	cmake --preset tsan >/dev/null

tsan: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan -L tsan --output-on-failure -j $(JOBS)

build-fuzz/build.ninja:
	cmake --preset fuzz >/dev/null

# Each fuzz target for FUZZ_SECONDS over its committed seeds; what they find
# stays in build-fuzz/tests/fuzz/found.
FUZZ_SECONDS ?= 60
fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --test-dir build-fuzz -L fuzz --output-on-failure -j $(JOBS)

ifneq ($(HOST_OS),Darwin)
test: build
	$(MAKE) --no-print-directory lint
	$(MAKE) --no-print-directory docs
	ctest --test-dir build -L 'unit|e2e|soak' --output-on-failure -j 4
	$(MAKE) --no-print-directory example
	$(MAKE) --no-print-directory asan
	$(MAKE) --no-print-directory tsan
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=3
endif

# Every benchmark against its floor, from a release build; the table goes to
# the terminal and, with each benchmark's own output, to bench/RESULTS.md.
build-release/build.ninja:
	cmake --preset release >/dev/null

bench: deps build-release/build.ninja
	cmake --build build-release -j $(JOBS)
	python3 bench/report.py --build build-release --write bench/RESULTS.md $(BENCH_ARGS)

# The floor program with the engine's other settings and switches, against
# the environment-switch floor that make bench compares with; to bench/FLOORS.md.
bench-floors: deps build-release/build.ninja
	cmake --build build-release -j $(JOBS)
	python3 bench/startup.py --floor-variants --floor build-release/bench/webkit-floor \
	  --paint-wait build-release/bench/paint-wait --map-wait build-release/bench/map-wait \
	  --write bench/FLOORS.md $(BENCH_ARGS)

# The framework's reference from the public headers' comments, into
# build-docs/html; an undocumented public name or any other warning of
# Doxygen's fails it.
docs: deps
	@mkdir -p build-docs
	@if ! doxygen docs/Doxyfile || [ -s build-docs/warnings.log ]; then cat build-docs/warnings.log >&2; exit 1; fi
	@echo "make docs: build-docs/html/index.html"

# The .deb (build/ferroglen-os_0.1.0_<arch>.deb), from the normal build.
package: build
	cmake --build build --target package

clean:
	rm -rf build build-asan build-tsan build-release build-fuzz build-docs
