#!/usr/bin/env bash
# Starts the real kvx (offscreen) against each hostile scenario of hostilebox.py on a loopback
# address for a while and prints its peak memory. Root (ports 21 and 23). Run by hand.
#   bench/hostile/run.sh [seconds per scenario] [scenario...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-30}
shift || true
scenarios=("$@")
[ ${#scenarios[@]} -eq 0 ] && scenarios=(csi-params text-no-eol osc-pairs iac-flood ftp-greeting ftp-listing)
address=127.0.0.211
kvx=$root/build/bin/kvx
for scenario in "${scenarios[@]}"; do
    home=$(mktemp -d)
    printf '[Network]\nKorvexIP=%s\n' "$address" >"$home/kvx.ini"
    /usr/bin/python3 "$root/bench/hostile/hostilebox.py" "$address" "$scenario" &
    box=$!
    sleep 2
    set +e
    KVX_HOME=$home QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%M' -o "$home/rss" \
        timeout -s INT "$seconds" "$kvx" >/dev/null 2>&1
    status=$?
    set -e
    kill "$box" 2>/dev/null || true
    wait "$box" 2>/dev/null || true
    # timeout's 124 means kvx was still running (alive) when the time was up.
    echo "$scenario: peak $(( $(tail -1 "$home/rss") / 1024 )) MB, exit $status (124: still running at the end)"
    rm -rf "$home"
done
