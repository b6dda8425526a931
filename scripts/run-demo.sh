#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated box on 127.0.0.2 and KVX against it,
# with a fresh settings folder. Stops the box when KVX ends.
# Headless: QT_QPA_PLATFORM=offscreen scripts/run-demo.sh, or xvfb-run -a scripts/run-demo.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
address=${KVX_DEMO_ADDRESS:-127.0.0.2}
case "$address" in
    127.*) ;;
    *) echo "the demo box runs on a loopback address only (127.x.y.z)" >&2; exit 2 ;;
esac
"$root/scripts/build.sh"

home=$(mktemp -d /tmp/kvx-demo.XXXXXX)
mkdir -p "$home/box-log"
# Never start KVX with its built-in box address: point it at the simulated box.
cat > "$home/kvx.ini" <<INI
[Network]
KorvexIP=$address
LanType=0
[Telnet]
Login=root
Password=plover
INI
chmod 600 "$home/kvx.ini"

box_pid=""
cleanup() {
    if [ -n "$box_pid" ]; then
        kill "$box_pid" 2>/dev/null || true
        wait "$box_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

if [ -x "$root/sim/korvex-box" ]; then
    "$root/sim/korvex-box" --address "$address" --log "$home/box-log" &
    box_pid=$!
    for _ in $(seq 50); do
        [ -e "$home/box-log/ready" ] && break
        sleep 0.1
    done
    [ -e "$home/box-log/ready" ] || { echo "the simulated box did not start" >&2; exit 1; }
    echo "Simulated box on $address (logs in $home/box-log)"
fi

echo "KVX settings folder: $home"
KVX_HOME="$home" "$root/build/bin/kvx"
