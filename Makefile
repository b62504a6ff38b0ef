# The two commands: `make run` opens Palvix, `make test` builds everything and runs every test.
# The builds are configured by the presets of CMakePresets.json (dev, sanitize, fuzz).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# The second build: the cores, their tests and the fuzz targets under ASan and UBSan (clang),
# unoptimised; fuzz campaigns use an optimised copy of it.
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
# `make fuzz FUZZ_SECONDS=600 FUZZ_TARGETS="bridge_request minisign_signature pdf_engine"`;
# FUZZ_RUNS=10000000 also ends each C++ target after that many executions.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
export FUZZ_RUNS ?=
# JavaScript outside ui/, formatted and checked by ui's prettier.
SCRIPT_FOLDERS := tests/e2e bench host/startup/injected_scripts
export ASAN_OPTIONS ?= strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
# Compiles go through ccache where it is installed.
CCACHE := $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all setup build build-sanitize build-fuzz run test test-style test-unit test-sanitize test-ui test-e2e fuzz \
	bench release format clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake --preset dev -B $(BUILD_DIR) $(CCACHE) > /dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS)

build-sanitize: setup
	@cmake --preset sanitize -B $(SANITIZE_DIR) $(CCACHE) > /dev/null
	@cmake --build $(SANITIZE_DIR) -j$(JOBS)

build-fuzz: setup
	@cmake --preset fuzz -B $(FUZZ_DIR) $(CCACHE) > /dev/null
	@cmake --build $(FUZZ_DIR) -j$(JOBS) --target fuzz_targets

run: build
	@$(BUILD_DIR)/host/palvix

test: build build-sanitize
	@$(MAKE) --no-print-directory test-style test-unit test-sanitize test-ui test-e2e

# Formatting (clang-format, prettier), the UI's TypeScript types and the imports between the UI's
# rooms: a difference fails the run.
test-style:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@cd ui && npx prettier --check --log-level warn .
	@git ls-files $(SCRIPT_FOLDERS) | grep -E '\.(mjs|js|json)$$' | xargs ui/node_modules/.bin/prettier --check --log-level warn
	@cd ui && npx tsc --noEmit
	@cd ui && node tools/check-rooms.mjs

test-unit:
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)

# Every C++ test again under the sanitizers, and every fuzz corpus replayed.
test-sanitize:
	@ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j$(JOBS)

test-ui:
	@cd ui && npx vitest run

test-e2e:
	@tests/e2e/run

# The PDF engine's harness (target name pdf_engine) runs in the page's own engine, under node;
# a run that outlasts its time by far is taken as a hang.
ENGINE_FUZZ = cd ui && PALVIX_FUZZ_SECONDS=$(FUZZ_SECONDS) timeout $$(($(FUZZ_SECONDS) * 2 + 600)) \
	npx vitest run lib/engine/fuzz.test.ts

fuzz: build-fuzz
	@$(if $(filter-out pdf_engine,$(FUZZ_TARGETS))$(if $(FUZZ_TARGETS),,all),fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS) $(filter-out pdf_engine,$(FUZZ_TARGETS)),true)
	@$(if $(FUZZ_TARGETS),$(if $(filter pdf_engine,$(FUZZ_TARGETS)),$(ENGINE_FUZZ),true),$(ENGINE_FUZZ))

bench: setup
	@cmake --preset dev -B $(BUILD_DIR) $(CCACHE) -DPALVIX_BUILD_BENCH=ON > /dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS)
	@BUILD_DIR=$(BUILD_DIR) bench/run

# make release KEY=<minisign secret key file> URL=<base URL where the package will be served>
release: setup
	@test -n "$(KEY)" -a -n "$(URL)" || { echo "usage: make release KEY=<secret key> URL=<base url>"; exit 2; }
	@scripts/release "$(KEY)" "$(URL)"

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
	@cd ui && npx prettier --write --log-level warn .
	@git ls-files $(SCRIPT_FOLDERS) | grep -E '\.(mjs|js|json)$$' | xargs ui/node_modules/.bin/prettier --write --log-level warn

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) ui/out ui/.next
