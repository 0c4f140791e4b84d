# Entry points for people: `make run` and `make test` work on a fresh Debian 12 machine.
PRESET ?= default
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
PREFIX ?= /usr/local

.PHONY: deps configure build test run install package tsan clean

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

# The program, stripped, with its resources, desktop entry, icons, metainfo and manual page under
# PREFIX, inside DESTDIR when that is set (for staging: make install PREFIX=/usr DESTDIR=/tmp/stage).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

# build/orvane_<version>_<architecture>.deb (CPack; cmake/OrvanePackaging.cmake).
package: build
	@cmake --build --preset $(PRESET) --target package

clean:
	rm -rf build build-*
