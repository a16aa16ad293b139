#!/usr/bin/env bash
# Makes the README's pictures in docs/ from the project's own tests (after scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export SCREENSHOT_DIR="$root/docs" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
mkdir -p "$SCREENSHOT_DIR"
"$root/build/tests/tst_demo" screenshots
"$root/build/tests/tst_reconcileerrorform" screenshot
