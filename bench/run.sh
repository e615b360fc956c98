#!/usr/bin/env bash
# Runs every benchmark built in BUILD_DIR and writes their tables into bench/RESULTS.md, with
# the command and the machine they came from.
set -euo pipefail
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
tables=$(mktemp)
trap 'rm -f "$tables"' EXIT

status=0
for bench in key_to_sound press_rate wake_floor idle_cpu decode resample memory directories \
    escape_gap streamed_formats; do
    echo "== bench_$bench" >&2
    "$build/bench/bench_$bench" | tee -a "$tables" || status=1
done
# The board on a sound server needs libpipewire's headers to build; without them, say so.
echo "== bench_sound_server" >&2
if [ -x "$build/bench/bench_sound_server" ]; then
    # The servers' ALSA plugins unpacked into the build folder, for this bench alone.
    plugin_env=$("$root/bench/unpack_alsa_plugins.sh" "$build/bench-alsa")
    env $plugin_env "$build/bench/bench_sound_server" | tee -a "$tables" || status=1
else
    printf '### On a sound server\n\nSkipped: built without libpipewire-0.3-dev.\n\n' |
        tee -a "$tables"
fi
# A real PulseAudio, unpacked into the build folder with the pulse plugin, for this bench alone.
echo "== bench_pulseaudio" >&2
if [ -x "$build/bench/bench_pulseaudio" ]; then
    plugin_env=$("$root/bench/unpack_alsa_plugins.sh" "$build/bench-alsa")
    pulse_env=$("$root/bench/unpack_pulseaudio.sh" "$build/bench-pulse")
    env $plugin_env $pulse_env "$build/bench/bench_pulseaudio" | tee -a "$tables" || status=1
else
    printf '### On a real PulseAudio\n\nSkipped: built without libpulse-dev.\n\n' |
        tee -a "$tables"
fi
# The audio engine's share of the key-to-sound figure, in the engine's own words.
echo "== bench_start_latency" >&2
{
    echo "### Audio engine start"
    echo
    echo '```'
    "$build/bench/bench_start_latency" || status=1
    echo '```'
    echo
} | tee -a "$tables"

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
# What is written by hand beside the tables stays.
notes=$(sed -n '/^## Read beside the tables/,$p' "$root/bench/RESULTS.md" 2>/dev/null || true)
{
    echo "# Benchmark results"
    echo
    echo "Command: \`make bench\` (bench/run.sh over the RelWithDebInfo build), $(date -u +%Y-%m-%d)."
    echo "Machine: $(nproc) CPUs ($cpu), Linux $(uname -r)."
    echo "Peers: $(sox --version 2>&1 | sed 's/^sox: *//'), $(aplay --version 2>&1 | head -1)."
    echo "Sound server: $(pipewire --version 2>/dev/null | grep -m1 -o 'libpipewire [0-9.]*' || echo none)."
    echo "Knobs: BENCH_PRESSES (200), BENCH_KEY_GAP_MS (350), BENCH_RESAMPLE_SECONDS (20), BENCH_CPU_SECONDS (10), BENCH_DECODE_FRAMES (8000000), BENCH_SERVER_PRESSES (60), BENCH_SERVER_PATHS (pipewire,pulse), BENCH_PRESS_SECONDS (4), BENCH_IDLE_SECONDS (10), BENCH_IDLE_KEYS (3), BENCH_ESCAPE_TRIALS (20)."
    echo
    cat "$tables"
    if [ -n "$notes" ]; then
        echo
        echo "$notes"
    fi
} > "$root/bench/RESULTS.md"
echo "bench/RESULTS.md written" >&2
exit $status
