#!/usr/bin/env bash
# checks.sh [sanitized | fuzz [SECONDS]]: the checks that run beside the plain suites; both when
# no argument is given.
#   sanitized  every suite built with the address, leak and undefined-behaviour sanitizers
#              (build-asan, no benchmarks), on both engines beside a throw-away PostgreSQL server;
#              the first report fails the suite.
#   fuzz       the fuzz targets built with clang++ (build-fuzz), each run for SECONDS (20 by
#              default) from its seed corpus in tests/fuzz/corpus; what they find stays in
#              build-fuzz/tests/fuzz/corpus, a crashing input in build-fuzz/tests/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

sanitized() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Asan -DRECONCILE_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
    cmake --build build-asan -j2
    scripts/with-postgres.sh ctest --test-dir build-asan --output-on-failure -j2
}

fuzz() {
    local seconds="${1:-20}"
    cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DRECONCILE_BUILD_FUZZERS=ON -DRECONCILE_BUILD_TESTS=OFF -DRECONCILE_BUILD_BENCHMARKS=OFF \
        -DRECONCILE_FUZZ_SECONDS="$seconds" "${launcher[@]}" >/dev/null
    cmake --build build-fuzz -j2 --target fuzzers
    ctest --test-dir build-fuzz --output-on-failure -j2
}

case "${1:-all}" in
    sanitized) sanitized ;;
    fuzz) fuzz "${2:-20}" ;;
    all) sanitized && fuzz ;;
    *) echo "usage: $0 [sanitized | fuzz [SECONDS]]" >&2; exit 2 ;;
esac
