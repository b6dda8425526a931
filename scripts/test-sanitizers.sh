#!/usr/bin/env bash
# Builds the logic libraries and their tests with AddressSanitizer and UBSan into build-asan/
# and runs them (the window tests stay in the normal run). Arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKVX_SANITIZE=address,undefined -DKVX_WERROR=$werror "${launcher[@]}"
cmake --build "$root/build-asan" --target kvx_logic_tests
cd "$root/build-asan"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --output-on-failure -L logic -j "$(nproc)" "$@"
