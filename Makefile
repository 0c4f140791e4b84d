# Entry points for people: `make run` and `make test` work on a fresh Debian 12 machine.
PRESET ?= default
BUILD_DIR := build

.PHONY: deps configure build test run tsan clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

# scripts/test gives only the tests that drive real servers a second run.
test: build
	@scripts/test $(PRESET)

run: build
	@scripts/run-main

clean:
	rm -rf build build-*
