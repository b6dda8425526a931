#!/usr/bin/env bash
# Runs the test suite in a network namespace of its own: loopback up, and a default route that
# leads nowhere (a veth pair whose other end nobody answers on), so a name look-up waits for
# the resolver's time-out as on a machine without DNS. Nothing sent there leaves the namespace.
# As root (unshare -n). Builds first, outside the namespace; arguments go to ctest
# (e.g. -R sim_ -j 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" != 0 ]; then
    echo "test-isolated.sh needs root: it makes a network namespace (unshare -n)" >&2
    exit 2
fi
if [ -z "${KVX_NO_BUILD:-}" ]; then
    "$root/scripts/build.sh"
fi
exec unshare -n -- bash -euo pipefail -c '
    ip link set lo up
    ip link add kvxnowhere type veth peer name kvxnowhere1
    ip address add 192.0.2.1/24 dev kvxnowhere
    ip link set kvxnowhere up
    ip link set kvxnowhere1 up
    ip route add default via 192.0.2.254
    cd "$1/build"
    shift
    exec ctest --output-on-failure "$@"
' test-isolated "$root" "$@"
