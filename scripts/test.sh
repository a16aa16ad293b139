#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suites with ctest (the PostgreSQL
# cases against a throw-away server that with-postgres.sh starts and stops), then the same suites
# under the sanitizers and a short run of each fuzz target (scripts/checks.sh). Every part runs;
# the command fails when any of them does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh

failed=()
run() {
    local name="$1"
    shift
    echo "=== $name"
    "$@" || failed+=("$name")
}
run "plain suites" bash -c 'scripts/build.sh && scripts/with-postgres.sh ctest --test-dir build --output-on-failure -j2'
run "sanitized suites" scripts/checks.sh sanitized
run "fuzz runs" scripts/checks.sh fuzz

if [ ${#failed[@]} -gt 0 ]; then
    printf '=== FAILED: %s\n' "${failed[@]}"
    exit 1
fi
echo "=== all passed"
