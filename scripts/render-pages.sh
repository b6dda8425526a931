#!/usr/bin/env bash
# Renders every work area and page of the main window offscreen into PNG files.
# Usage: scripts/render-pages.sh [output folder] [language 1-8]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/pages}
"$root/scripts/build.sh" >/dev/null
QT_QPA_PLATFORM=offscreen "$root/build/tests/kvx_shots" "$out" "${2:-1}"
