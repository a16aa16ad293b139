#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample db1.mdb when there is none, and starts the
# program in this folder (under xvfb-run when there is no display).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" reconcile-demo make-sample-db
[ -e db1.mdb ] || "$root/build/tools/make-sample-db" db1.mdb
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$root/build/app/reconcile-demo"
else
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$root/build/app/reconcile-demo"
fi
