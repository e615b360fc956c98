#!/usr/bin/env bash
# Runs each fuzz target built in BUILD_DIR for SECONDS from its seeds in fuzz/corpus/. New
# inputs go to BUILD_DIR/corpus/, crashes to BUILD_DIR/artifacts/; any finding fails the run.
set -euo pipefail
build=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR SECONDS TARGET...}" && pwd)
seconds=${2:?}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)

status=0
for target in "$@"; do
    mkdir -p "$build/corpus/$target" "$build/artifacts"
    echo "== $target for $seconds s" >&2
    # -timeout catches an input that hangs the code under test; -rss_limit_mb one that hoards.
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$build/corpus/$target" "$root/fuzz/corpus/$target" > "$build/$target.log" 2>&1; then
        status=1
        echo "$target FAILED; the input that did it:" >&2
        ls "$build/artifacts/$target-"* >&2 || true
        grep -A30 -E 'ERROR|SUMMARY' "$build/$target.log" | head -60 >&2 || true
    fi
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)|Done ' "$build/$target.log" >&2 || true
done
exit $status
