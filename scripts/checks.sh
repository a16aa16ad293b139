#!/usr/bin/env bash
# checks.sh [sanitized]: the checks that run beside the plain suites.
#   sanitized  every suite built with the address, leak and undefined-behaviour sanitizers
#              (build-asan, no benchmarks), on both engines beside a throw-away PostgreSQL server;
#              the first report fails the suite.
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

sanitized() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Asan -DRECONCILE_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
    cmake --build build-asan -j2
    scripts/with-postgres.sh ctest --test-dir build-asan --output-on-failure -j2
}

case "${1:-all}" in
    sanitized | all) sanitized ;;
    *) echo "usage: $0 [sanitized]" >&2; exit 2 ;;
esac
