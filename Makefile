# The two front-door commands: `make run` and `make test`. Both install what is missing
# (Debian packages, through sudo when not root), configure, build, then run.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Every Debian package the project needs to build, run and test, in one place.
PACKAGES := cmake g++ make pkg-config libncurses-dev libvterm-dev libasound2-dev \
            libsoxr-dev libgtest-dev sox

.PHONY: all deps configure build run test test-sanitize install clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update -q && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd demo && ../$(BUILD)/src/sonikeys /B1

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DSONIKEYS_SANITIZE=address,undefined -DSONIKEYS_WERROR=ON"

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-asan
