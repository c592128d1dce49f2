#!/usr/bin/env bash
# Installs what the build and every test need on a Debian machine, where anything is missing.
set -euo pipefail

# wine64 only recommends wine, which provides the wine, wineboot and wineserver commands.
# The packages: dpkg-dev (dpkg-shlibdeps) and file for cpack -G DEB, lintian to check the .deb;
# groff-base, mandoc and man-db to check and render the manual page (mandoc also renders it as
# HTML for the Windows zip); unzip to open the Windows zip; libfuse3-dev and pkgconf to build the
# crash test's file system, fuse3 (fusermount3) to mount it without root.
packages=(cmake make g++ libgtest-dev googletest ffmpeg sox shntool time python3
          clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine64 wine
          dpkg-dev file lintian groff-base mandoc man-db unzip libsndfile1 sndfile-programs
          libfuse3-dev fuse3 pkgconf)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
