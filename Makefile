# Norvale: `make run` starts the browser, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench install clean fuzz-build fuzz-smoke fuzz

all: build

deps:
	@scripts/install-deps

configure: deps
	@test -f $(BUILD_DIR)/build.ninja || cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/norvale

test: build
	@scripts/test-session ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure --timeout 300

# The fuzz targets, built with clang and the sanitizers in a folder of their
# own. `make test` runs each for FUZZ_TEST_SECONDS, all at once, before the
# tests (the tests replay the committed corpora too); `make fuzz` runs them
# for FUZZ_SECONDS, then checks deeply nested inputs.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_TEST_SECONDS ?= 8

fuzz-build: deps
	@test -f $(FUZZ_BUILD_DIR)/build.ninja || CC=clang-14 CXX=clang++-14 \
		cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DNORVALE_FUZZ=ON
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target norvale_fuzzers

fuzz-smoke: fuzz-build
	@scripts/fuzz-run $(FUZZ_BUILD_DIR) $(FUZZ_TEST_SECONDS)

test: fuzz-smoke

fuzz: build fuzz-build
	@scripts/fuzz-run $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) --depth $(BUILD_DIR)

bench: build
	@scripts/test-session bench/run $(BUILD_DIR)

# PREFIX (default /usr/local) and DESTDIR as usual.
install: build
	@cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_BUILD_DIR)
