#!/usr/bin/env bash
# Installs what is missing, builds Brellix in build/ and runs every test: unit and end-to-end
# tests, the join past 4 GiB, the manual page check, the Windows build under wine, and the Debian
# package and Windows zip made and checked.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tests/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBRELLIX_TESTS=ON
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2
bash tests/run-windows.sh build
bash tests/check-packages.sh build build-win
