# The front door: `make test` and `make demo` do all the set-up on a fresh Debian 12 machine.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

RELEASE := build/release
DEBUG := build/debug

.PHONY: all deps build test install bench demo fuzz package clean

all: build

deps:
	@scripts/deps.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURMEX_TESTS=OFF -DMURMEX_WERROR=OFF $(CMAKE_FLAGS)

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

$(DEBUG)/build.ninja:
	cmake -S . -B $(DEBUG) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMURMEX_SANITIZE=ON $(CMAKE_FLAGS)

test: deps $(DEBUG)/build.ninja
	cmake --build $(DEBUG) -j $(JOBS)
	ctest --test-dir $(DEBUG) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(RELEASE) --prefix $(PREFIX)

bench: deps
	@scripts/bench.sh

demo: deps build
	@scripts/demo.sh

fuzz: deps
	@scripts/fuzz.sh

package: build
	cd $(RELEASE) && cpack -G DEB
	scripts/package-test.sh $(RELEASE)/murmex_$$(tr -d '[:space:]' < VERSION)_*.deb

clean:
	rm -rf build
