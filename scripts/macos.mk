# The Makefile's targets on macOS: the macos preset's build (the AppKit
# backend and the bundle), run from app/ as on Linux, and the suites that a
# Mac can run. Included by the Makefile when uname says Darwin.

MACOS_BUILD := build-macos
MACOS_BUNDLE := $(MACOS_BUILD)/app/Ferroglen OS.app
MACOS_EXE := $(MACOS_BUNDLE)/Contents/MacOS/Ferroglen OS
# Homebrew, where its installer puts it, for a shell that did not read its
# shellenv (which sets HOMEBREW_PREFIX): its bin/ comes first on PATH for
# every command below, as install-deps finds it.
HOMEBREW_PREFIX ?= $(or $(patsubst %/bin/brew,%,$(firstword $(shell command -v brew 2>/dev/null) \
  $(wildcard /opt/homebrew/bin/brew /usr/local/bin/brew))),/opt/homebrew)
ON_BREW_PATH := PATH="$(HOMEBREW_PREFIX)/bin:$$PATH"
# The lint's tools in the versions the tree is kept for, keg-only: clang-format
# 19 (brew install llvm@19; Homebrew's llvm is newer), and clang-tidy and
# clang-format 14 where llvm@14 is installed too.
LLVM_BIN := $(HOMEBREW_PREFIX)/opt/llvm@19/bin:$(HOMEBREW_PREFIX)/opt/llvm@14/bin

$(MACOS_BUILD)/build.ninja:
	$(ON_BREW_PATH) cmake --preset macos >/dev/null

build: deps $(MACOS_BUILD)/build.ninja
	$(ON_BREW_PATH) cmake --build $(MACOS_BUILD) -j $(JOBS)
	@ln -sf $(MACOS_BUILD)/compile_commands.json compile_commands.json

# Starts the bundle's executable with app/ as its working directory, with the
# services' tools reachable: the python3 of .venv (which has uvicorn) first
# on PATH, malvex importable, and pelmo's bun. The build signed the bundle;
# a signature that no longer holds would have the system kill it at once.
run: build
	codesign --verify --strict --deep "$(MACOS_BUNDLE)"
	cd app && env PATH="$(CURDIR)/.venv/bin:$(CURDIR)/pelmo/node_modules/.bin:$$PATH" \
	  PYTHONPATH="$(CURDIR)$${PYTHONPATH:+:$$PYTHONPATH}" \
	  "../$(MACOS_EXE)"

# The static checks, where their tools are installed.
lint: build
	@if PATH="$(LLVM_BIN):$$PATH" command -v run-clang-tidy >/dev/null && \
	    PATH="$(LLVM_BIN):$$PATH" command -v clang-format >/dev/null; then \
	  PATH="$(LLVM_BIN):$(HOMEBREW_PREFIX)/bin:$$PATH" scripts/lint $(MACOS_BUILD); \
	else \
	  echo "make lint: skipped: no clang-tidy and clang-format 19 (brew install llvm@19)"; \
	fi

unit: build
	$(ON_BREW_PATH) ctest --test-dir $(MACOS_BUILD) -L unit --output-on-failure -j $(JOBS)

# The AppKit run tests against the real AppKit, and the bridge's pages in a
# real WKWebView.
e2e: build
	$(ON_BREW_PATH) ctest --test-dir $(MACOS_BUILD) -L e2e --output-on-failure -j 4

# examples/hello against the framework installed from this build, in a
# real window.
example: build
	$(ON_BREW_PATH) scripts/example-check $(MACOS_BUILD)

test: build
	$(MAKE) --no-print-directory lint
	$(ON_BREW_PATH) ctest --test-dir $(MACOS_BUILD) -L 'unit|e2e' --output-on-failure -j 4
	$(MAKE) --no-print-directory example
	@echo "make test: skipped on macOS, as Linux-only: the GTK end-to-end, soak and packaging suites, the GNUstep checks of the AppKit backend, the sanitizer builds and the fuzz run"
