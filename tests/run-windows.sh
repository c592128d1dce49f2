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

# wine: no debug chatter, no display, no offer to install Mono or Gecko, and a prefix of its own
# in the build tree unless one is given. It maps Unix file names through the locale's character
# set, so the locale must be UTF-8 for the tests' UTF-8 names to reach their files.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$cross/wine}
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

# The wine server started below is stopped at the end, so that nothing is left running.
trap 'wineserver -k 2>/dev/null || true' EXIT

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

step "wine prefix $WINEPREFIX"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i 2>/dev/null
  wineserver -w
fi

# One wine server for all the tests: started per process, each start waits for the last one's
# server to exit, and parallel starts have been seen to race with it (a run that ended with
# status 1 and no output before Brellix.exe started).
# Its helper processes (services, devices) live as long as the server; they are started here with
# no terminal or pipe of ctest's to hold open.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
# All the unit tests run in one process: one wine start rather than one per test. Now and then
# (once in some hundreds of starts, on a loaded machine) wine ends with a status before the program
# has printed anything; such a start is tried again, at most twice, and said so. A run that printed
# anything is taken as it ended.
step "unit tests under wine"
unitLog=$cross/unit-tests.log
unitStatus=1
for attempt in 1 2 3; do
  set +e
  (cd "$cross/tests" && wine ./unit_tests.exe 2>&1) | tee "$unitLog"
  unitStatus=${PIPESTATUS[0]}
  set -e
  if (( unitStatus == 0 )) || [[ -s $unitLog ]]; then
    break
  fi
  echo "run-windows: wine ended with status $unitStatus before unit_tests.exe printed anything" \
    "(attempt $attempt of 3)" >&2
done
if (( unitStatus != 0 )); then
  echo "run-windows: unit tests under wine failed (status $unitStatus)" >&2
  exit 1
fi

step "end-to-end tests against Brellix.exe under wine"
if [[ ! -f $host/CMakeCache.txt ]]; then
  cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$host" -j2 --target e2e_tests
BRELLIX_EXE=$cross/Brellix.exe BRELLIX_LAUNCHER=wine BRELLIX_PLATFORM=windows \
  ctest --test-dir "$host" -L e2e --output-on-failure --no-tests=error -j2
step "done"
