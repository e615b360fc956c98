# The two front-door commands: `make run` and `make test`. Both install what is missing
# (Debian packages, through sudo when not root), configure, build what they need, then run.
# `make run` and `make install` ask only for what the programs need.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Whether the tests (and the test kit the benches share) and the benches are built.
TESTS ?= ON
BENCH ?= OFF

# The Debian packages, a few to a line. What the programs need to build and run:
PROGRAM_PACKAGES := cmake g++ make pkg-config \
                    libncurses-dev ncurses-term \
                    libasound2-dev \
                    libsndfile1-dev
# What the tests, the benches and the fuzzers need beside them:
TEST_PACKAGES := libgtest-dev \
                 libvterm-dev \
                 sox libfaketime ffmpeg sndfile-programs \
                 xvfb xterm rxvt-unicode mlterm xdotool
PACKAGES = $(PROGRAM_PACKAGES) $(if $(filter ON,$(TESTS)),$(TEST_PACKAGES))

.PHONY: all deps configure build run test test-sanitize test-clang format format-check install \
        clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get -o DPkg::Lock::Timeout=600 update -q && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$(TESTS) \
	    -DSONIKEYS_BENCH=$(BENCH) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the board, its device check and the demo sounds, which the build assembles in
# $(BUILD)/demo. Where no sound device opens the board would end with report 1000 (exit code
# 232); the demo then runs silently on ALSA's null device, and says so in one line.
run:
	$(MAKE) configure TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target sonikeys sound_check demo_sounds
	@cd $(BUILD)/demo && if ../tools/sound_check/sound_check 2>/dev/null; then \
	    ../src/sonikeys /B1; \
	else \
	    echo "make run: no sound device opens (ALSA \"$${AUDIODEV:-default}\"): the demo plays silently on ALSA's null device."; \
	    AUDIODEV=null ../src/sonikeys /B1; \
	fi

# A test that hangs fails after TEST_TIMEOUT seconds instead of holding the run for ctest's 25
# minutes; none takes more than a few seconds, under the sanitizers too.
TEST_TIMEOUT ?= 300
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DSONIKEYS_SANITIZE=address,undefined -DSONIKEYS_WERROR=ON"

# The same suite built by clang, the compiler of the fuzz targets, so that both compilers
# keep accepting the code.
CLANG_BUILD ?= build-clang
test-clang:
	$(MAKE) deps PACKAGES="$(PACKAGES) clang"
	$(MAKE) test BUILD=$(CLANG_BUILD) \
	    CMAKE_FLAGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSONIKEYS_WERROR=ON"

# Every C++ file git knows, against the root .clang-format.
FORMAT_FILES = git ls-files -z -- '*.cpp' '*.h'
format:
	$(MAKE) deps PACKAGES=clang-format
	$(FORMAT_FILES) | xargs -0 clang-format -i
format-check:
	$(MAKE) deps PACKAGES=clang-format
	$(FORMAT_FILES) | xargs -0 clang-format --dry-run --Werror

install:
	$(MAKE) build TESTS=OFF
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan $(CLANG_BUILD) $(FUZZ_BUILD)

# Proof of speed and robustness, none of it part of `make test`: the benchmarks (tables into
# bench/RESULTS.md), the fuzz targets (clang's libFuzzer), the soak of the real binary, and
# the audio-thread tests under ThreadSanitizer.
# The sound-server bench starts a headless PipeWire of its own and hears its sink through
# libpipewire; the board reaches it through pipewire-alsa and through ALSA's pulse plugin,
# which bench/run.sh unpacks into the build folder instead: installed, pipewire-alsa would
# make PipeWire every program's ALSA default. The PulseAudio bench runs the daemon unpacked
# there too, so that it does not start in every user's session.
BENCH_PACKAGES := alsa-utils sox libsox-fmt-alsa time pipewire pipewire-bin wireplumber \
                  pipewire-pulse pulseaudio-utils libpulse0 dbus-bin dbus-daemon \
                  libpipewire-0.3-dev libpulse-dev
FUZZ_PACKAGES := clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_voc_player fuzz_bank_file fuzz_macro_file fuzz_macro_line fuzz_parse_number \
                fuzz_key_decoder fuzz_voc_file_decoder fuzz_wav_reader fuzz_sinc_resampler \
                fuzz_stream_reader fuzz_control_request fuzz_midi_map
SOAK_SECONDS ?= 600
# A seed repeats a soak key for key; without one each run draws its own.
SOAK_SEED ?=
SOAK_FLAGS = --seconds $(SOAK_SECONDS) $(if $(SOAK_SEED),--seed $(SOAK_SEED))
TSAN_TESTS ?= EngineTest|GraceTest|AudioStream|InstantDeviceTest|MapChannels|AlsaOutput|VocFilePlayer|ReadAhead

# The board's MIDI input on a real ALSA sequencer, which this machine's kernel lacks: a
# throw-away QEMU guest of Debian's own kernel with snd-virmidi as the pad, the host's / over
# 9p. The kernel and the guest's image are kept in GUEST_CACHE, outside the source tree.
MIDI_PACKAGES := qemu-system-x86 busybox-static alsa-utils xz-utils kmod
GUEST_CACHE ?= /var/tmp/sonikeys-guest-$(shell id -u)

.PHONY: bench fuzz soak soak-sanitize test-tsan test-midi

test-midi:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(MIDI_PACKAGES)"
	$(MAKE) build
	tests/midi_guest/guest.sh image $(GUEST_CACHE)
	tests/midi_guest/guest.sh run $(GUEST_CACHE) $(CURDIR)/$(BUILD)/tests/midi_guest/run_in_guest.sh

bench:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(BENCH_PACKAGES)"
	$(MAKE) build BENCH=ON
	bench/run.sh $(BUILD)

# libFuzzer comes with clang's compiler-rt, packaged by clang's major version.
fuzz:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	$(MAKE) deps PACKAGES="$$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/libclang-rt-\1-dev/p' | head -n 1)"
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DSONIKEYS_FUZZ=ON -DSONIKEYS_SANITIZE=address,undefined -DSONIKEYS_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	$(FUZZ_BUILD)/fuzz/make_fuzz_seeds fuzz/corpus
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

soak: build
	$(BUILD)/tests/soak/soak_keys $(SOAK_FLAGS)

# The soak against the sanitizer build of the binary (run `make test-sanitize` first). Its
# allocator keeps freed memory in quarantine, so memory growth is not judged there.
soak-sanitize: build
	SONIKEYS_E2E_BINARY="$(CURDIR)/build-asan/src/sonikeys" \
	    $(BUILD)/tests/soak/soak_keys $(SOAK_FLAGS) --rss-growth-kib 0

test-tsan:
	$(MAKE) configure BUILD=build-tsan CMAKE_FLAGS="-DSONIKEYS_SANITIZE=thread -DSONIKEYS_WERROR=ON"
	cmake --build build-tsan -j $(JOBS) --target unit_tests alsa_output_tests
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT) \
	    -R '$(TSAN_TESTS)'
