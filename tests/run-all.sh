#!/usr/bin/env bash
# Installs what is missing, builds Brellix in build/ and runs every test: unit and end-to-end
# tests, the join past 4 GiB, and the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tests/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2
bash tests/run-windows.sh build
