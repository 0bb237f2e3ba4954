# The Makefile's targets on macOS: the macos preset's build (the AppKit
# backend and the bundle), run from app/ as on Linux, and the suites that a
# Mac can run. Included by the Makefile when uname says Darwin.

MACOS_BUILD := build-macos
MACOS_EXE := $(MACOS_BUILD)/app/Ferroglen OS.app/Contents/MacOS/Ferroglen OS
# Homebrew's clang-tidy and clang-format (brew install llvm), keg-only.
LLVM_BIN = $(shell brew --prefix llvm 2>/dev/null)/bin

$(MACOS_BUILD)/build.ninja:
	cmake --preset macos >/dev/null

build: deps $(MACOS_BUILD)/build.ninja
	cmake --build $(MACOS_BUILD) -j $(JOBS)
	@ln -sf $(MACOS_BUILD)/compile_commands.json compile_commands.json

# Starts the bundle's executable with app/ as its working directory, with the
# services' tools reachable: the python3 of .venv (which has uvicorn) first
# on PATH, malvex importable, and pelmo's bun.
run: build
	cd app && env PATH="$(CURDIR)/.venv/bin:$(CURDIR)/pelmo/node_modules/.bin:$$PATH" \
	  PYTHONPATH="$(CURDIR)$${PYTHONPATH:+:$$PYTHONPATH}" \
	  "../$(MACOS_EXE)"

# The static checks, where their tools are installed.
lint: build
	@if PATH="$(LLVM_BIN):$$PATH" command -v run-clang-tidy >/dev/null && \
	    PATH="$(LLVM_BIN):$$PATH" command -v clang-format >/dev/null; then \
	  PATH="$(LLVM_BIN):$$PATH" scripts/lint $(MACOS_BUILD); \
	else \
	  echo "make lint: skipped: no clang-tidy and clang-format (brew install llvm)"; \
	fi

unit: build
	ctest --test-dir $(MACOS_BUILD) -L unit --output-on-failure -j $(JOBS)

# The AppKit run tests against the real AppKit, and the bridge's pages in a
# real WKWebView.
e2e: build
	ctest --test-dir $(MACOS_BUILD) -L e2e --output-on-failure -j 4

test: build
	$(MAKE) --no-print-directory lint
	ctest --test-dir $(MACOS_BUILD) -L 'unit|e2e' --output-on-failure -j 4
	@echo "make test: skipped on macOS, as Linux-only: the GTK end-to-end, soak and packaging suites, the GNUstep checks of the AppKit backend, the sanitizer builds and the fuzz run"
