#!/usr/bin/env bash
# Builds Brellix.exe and the unit tests for 64-bit Windows with mingw-w64 and runs them under wine,
# then runs the end-to-end tests (a host build, since they start processes the POSIX way) against
# Brellix.exe under wine.
#
#   bash tests/run-windows.sh [host-build-dir]
#
# host-build-dir: a native build directory to build tests/e2e_tests in (default build-wine-host);
# it is configured here when it has not been.
# Needs (Debian): cmake, make, g++, libgtest-dev, googletest (its sources in /usr/src/googletest),
# g++-mingw-w64-x86-64-posix and wine64. Works headless and as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cross=$root/build-win
host=$(realpath -m "${1:-$root/build-wine-host}")
toolchain=$root/cmake/mingw-w64.cmake
gtestPrefix=$cross/googletest

for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver cmake ctest; do
  if ! command -v "$tool" >/dev/null; then
    echo "run-windows: $tool is not installed" >&2
    exit 1
  fi
done

source "$root/tests/wine-env.sh"

step() { echo "== $* (at ${SECONDS}s)"; }

step "GoogleTest for Windows"
if [[ ! -f $gtestPrefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  cmake -S /usr/src/googletest -B "$cross/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtestPrefix"
  cmake --build "$cross/googletest-build" -j2
  cmake --install "$cross/googletest-build"
else
  echo "already built in $gtestPrefix"
fi

step "Brellix.exe and unit_tests.exe"
cmake -S . -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBRELLIX_TESTS=ON -DBRELLIX_WIN_PREFIX="$gtestPrefix"
cmake --build "$cross" -j2

step "wine prefix and server"
wineSetUp "$cross/wine"
# All the unit tests run in one process: one wine start rather than one per test.
step "unit tests under wine"
unitStatus=0
(cd "$cross/tests" && wineRun "$cross/unit-tests.log" ./unit_tests.exe) || unitStatus=$?
if (( unitStatus != 0 )); then
  echo "run-windows: unit tests under wine failed (status $unitStatus)" >&2
  exit 1
fi

step "end-to-end tests against Brellix.exe under wine"
if [[ ! -f $host/CMakeCache.txt ]]; then
  cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DBRELLIX_TESTS=ON
fi
cmake --build "$host" -j2 --target e2e_tests
BRELLIX_EXE=$cross/Brellix.exe BRELLIX_LAUNCHER=wine BRELLIX_PLATFORM=windows \
  ctest --test-dir "$host" -L e2e --output-on-failure --no-tests=error -j2
step "done"
