#!/usr/bin/env bash
# Configures and builds the project in build/ (only the given targets, when some are named).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
    targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build build -j2 "${targets[@]}"
else
    cmake --build build -j2
fi
