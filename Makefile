# Norvale: `make run` starts the browser, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench install clean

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

bench: build
	@scripts/test-session bench/run $(BUILD_DIR)

# PREFIX (default /usr/local) and DESTDIR as usual.
install: build
	@cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD_DIR)
