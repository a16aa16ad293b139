#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest (the PostgreSQL suites
# against a throw-away server that this script starts and stops).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$root"
if [ -x scripts/with-postgres.sh ]; then
    scripts/with-postgres.sh ctest --test-dir build --output-on-failure -j2
else
    ctest --test-dir build --output-on-failure -j2
fi
