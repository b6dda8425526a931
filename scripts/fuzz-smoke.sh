#!/usr/bin/env bash
# Builds the two libFuzzer targets (Tindro's TFTP engine, the Telnet terminal) with clang under
# ASan and UBSan and runs each for a bounded time. Exits non-zero when a target finds a crash,
# a hang or a broken check; the input that did it is left in the work folder.
#   FUZZ_SECONDS  run time per target (default 45)
#   FUZZ_DIR      work folder (default build/fuzz-smoke in the repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-45}
work=${FUZZ_DIR:-$root/build/fuzz-smoke}

"$root/scripts/install-deps.sh"
clangxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clangxx" ]; then
    echo "fuzz-smoke: clang++ not found" >&2
    exit 1
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

build() { # name source-dir extra-cmake-args...
    local name=$1 source=$2
    shift 2
    cmake -S "$source" -B "$work/$name" "${generator[@]}" -DCMAKE_CXX_COMPILER="$clangxx" \
        -DCMAKE_BUILD_TYPE= "$@" >"$work/$name.configure.log" 2>&1 \
        || { cat "$work/$name.configure.log"; return 1; }
    cmake --build "$work/$name" -j "$(nproc)"
}

run() { # name binary extra-fuzzer-args...
    local name=$1 binary=$2
    shift 2
    mkdir -p "$work/$name/corpus" "$work/$name/findings"
    echo "fuzz-smoke: $name for $seconds s"
    # The corpus grows from run to run where the folder is kept; it starts empty elsewhere.
    if (cd "$work/$name/findings" && "$binary" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$@" "$work/$name/corpus"); then
        echo "fuzz-smoke: $name clean"
        return 0
    fi
    echo "fuzz-smoke: $name FAILED; inputs in $work/$name/findings:" >&2
    ls -l "$work/$name/findings" >&2
    return 1
}

mkdir -p "$work"
build tindro "$root/tests/tindro/fuzz" -DTINDRO_SOURCE_DIR="$root/tindro"
build telnet "$root/tests/telnet/fuzz" -DKVX_SOURCE_DIR="$root"

passed=0
failed=0
if run tindro "$work/tindro/fuzz_tftp"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
if run telnet "$work/telnet/fuzz_terminal" -dict="$root/tests/telnet/fuzz/terminal.dict"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi
echo "fuzz-smoke: $passed passed, $failed failed"
[ $failed -eq 0 ]
