# Front door: `make run`, `make test`, `make bench`, `make fuzz`, `make install`,
# `make package`.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# The makes that cmake --build runs inherit this, and so name no directories.
MAKEFLAGS += --no-print-directory

# A build tree configured for the tests keeps them; a new one builds the
# program alone until `make test` asks for them.
KEEP_TESTS = $$(grep -qs '^BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt || echo -DBUILD_TESTING=OFF)

.PHONY: all deps test-deps configure configure-tests build build-tests run test bench fuzz \
	install package clean

all: build

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(KEEP_TESTS) >/dev/null

configure-tests: test-deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

build-tests: configure-tests
	@cmake --build $(BUILD) -j $(JOBS)

# The program's work files go to a folder of their own, kept between runs
# and out of git's sight, not into the source tree.
RUN_DIR ?= work
run: build
	@mkdir -p $(RUN_DIR) && cd $(RUN_DIR) && $(abspath $(BUILD))/cardioid

test: build-tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure-tests
	@cmake --build $(BUILD) -j $(JOBS) --target cardioid_bench
	@$(BUILD)/bench/cardioid_bench

# Every fuzz target for FUZZ_SECONDS each (clang build in build-fuzz).
FUZZ_SECONDS ?= 60
fuzz: test-deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash tests/fuzz/run.sh

# The program, its manual page, desktop entry and README under PREFIX.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files, in $(BUILD); cpack's own lines only
# when it fails.
package: build
	@cd $(BUILD) && cpack >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@ls $(BUILD)/cardioid_*.deb

clean:
	@rm -rf $(BUILD)
