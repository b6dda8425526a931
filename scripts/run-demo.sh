#!/usr/bin/env bash
# Installs what is missing, builds KVX, and starts it against the simulated box on 127.0.0.2
# with a fresh settings folder: kvx.ini pointing at the box with its three drives ticked, and
# kvxscript.ini with the demo scripts (sim/demo/kvxscript.ini).
#
# The box listens on ports 21, 23 and 80. As root, box and KVX run here. As a normal user
# both run together in a private user and network namespace (unshare -rn) with only loopback
# up: there the box may open those ports, and nothing either sends leaves the namespace.
# The settings folder holds the passwords: it is removed when the demo ends.
#
# Headless: QT_QPA_PLATFORM=offscreen scripts/run-demo.sh, or xvfb-run -a scripts/run-demo.sh.
# Another address: KVX_DEMO_ADDRESS=127.0.0.3 scripts/run-demo.sh (127.x.y.z only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
address=${KVX_DEMO_ADDRESS:-127.0.0.2}
other_address="KVX_DEMO_ADDRESS=127.0.0.3 $0"

# Inside the namespace (or directly as root): box and KVX; the caller owns the settings folder.
run_box_and_kvx() {
    local home=$1
    local box_pid="" kvx_pid=""
    stop() {
        trap - EXIT INT TERM HUP
        [ -n "$kvx_pid" ] && kill "$kvx_pid" 2>/dev/null || true
        [ -n "$box_pid" ] && kill "$box_pid" 2>/dev/null || true
        wait 2>/dev/null || true
    }
    trap stop EXIT
    trap 'stop; exit 143' INT TERM HUP

    mkdir -p "$home/box-log"
    local status=0
    "$root/sim/korvex-box" --address "$address" --log "$home/box-log" >/dev/null &
    box_pid=$!
    for _ in $(seq 100); do
        [ -e "$home/box-log/ready" ] && break
        kill -0 "$box_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -e "$home/box-log/ready" ]; then
        wait "$box_pid" || status=$?
        box_pid=""
        if [ "$status" = 3 ]; then
            echo "$address is taken: $(cat "$home/box-log/error" 2>/dev/null)" >&2
            echo "Choose another loopback address, e.g.: $other_address" >&2
        else
            echo "the simulated box did not start (exit $status)" >&2
        fi
        exit 1
    fi
    echo "Simulated box on $address (its logs: $home/box-log)"

    KVX_HOME="$home" "$root/build/bin/kvx" &
    kvx_pid=$!
    wait "$kvx_pid" || status=$?
    kvx_pid=""
    return "$status"
}

if [ "${1:-}" = "--inside-namespace" ]; then
    ip link set lo up
    run_box_and_kvx "$2"
    exit
fi

case "$address" in
    127.*) ;;
    *) echo "the demo box runs on a loopback address only (127.x.y.z)" >&2; exit 2 ;;
esac

# Say what is missing before anything starts.
if [ "$(id -u)" != 0 ]; then
    if ! command -v unshare >/dev/null || ! command -v ip >/dev/null; then
        echo "The demo needs unshare (util-linux) and ip (iproute2) to run as a normal user." >&2
        exit 2
    fi
    if ! why=$(unshare -rn true 2>&1); then
        cat >&2 <<TEXT
The simulated box listens on ports 21, 23 and 80, which only root may open, unless box and
KVX run in a private user and network namespace; this system refuses one to you:
  unshare -rn: $why
Either run the demo as root (sudo $0), or let normal users create user namespaces
(sysctl user.max_user_namespaces=15000, on some systems kernel.unprivileged_userns_clone=1,
or an AppArmor profile that allows it for unshare).
TEXT
        exit 2
    fi
fi

"$root/scripts/install-deps.sh"
if [ ! -e "$root/build" ] || [ -w "$root/build" ]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" --target kvx
elif [ -x "$root/build/bin/kvx" ]; then
    echo "build/ is not yours to write: starting the KVX built there as it is"
else
    echo "build/ is not yours to write and holds no KVX: build it as its owner first" >&2
    exit 2
fi

home=$(mktemp -d /tmp/kvx-demo.XXXXXX)
trap 'rm -rf "$home"' EXIT
trap 'exit 143' INT TERM HUP
# Never start KVX with its built-in box address: point it at the simulated box.
cat >"$home/kvx.ini" <<INI
[Network]
KorvexIP=$address
LanType=0
[Drives]
HDD=1
CF=1
USB=1
[Telnet]
Login=root
Password=plover
INI
cp "$root/sim/demo/kvxscript.ini" "$home/kvxscript.ini"
chmod 600 "$home/kvx.ini" "$home/kvxscript.ini"
echo "KVX settings folder (removed at the end): $home"

# In the background, so that a signal to this script reaches its trap at once.
if [ "$(id -u)" = 0 ]; then
    (run_box_and_kvx "$home") &
else
    echo "Box and KVX run in a private user and network namespace (only loopback inside)."
    unshare -rn "$0" --inside-namespace "$home" &
fi
inner=$!
trap 'kill "$inner" 2>/dev/null; wait "$inner"; exit 143' INT TERM HUP
wait "$inner"
