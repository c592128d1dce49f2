#!/usr/bin/env bash
# Makes the packages and checks them as a user would get them: the Debian package from the native
# build (its contents and control fields, the manual page gzip -9n and rendered by man, the binary
# from dpkg-deb -x joining the examples) and the Windows zip from the mingw build (its contents,
# the version resource of Brellix.exe, Brellix.exe joining the examples under wine).
#
#   bash tests/check-packages.sh [native-build-dir [windows-build-dir]]
#
# The build directories (default build and build-win) must be configured and built: run-all.sh
# builds build, and run-windows.sh builds build-win, before calling this.
# Needs (Debian): dpkg-dev, file, man-db, groff-base, unzip, python3, wine64.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native=$(realpath -m "${1:-build}")
cross=$(realpath -m "${2:-build-win}")
work=$native/package-check
rm -rf "$work"
mkdir -p "$work"

source "$root/tests/wine-env.sh"

failures=0
fail() {
  echo "check-packages: FAILED: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "check-packages: ok: $*"; }

# The version the build was configured with, as CPack names the packages.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$native/CPackConfig.cmake")
[[ -n $version ]] || { echo "check-packages: no version in $native/CPackConfig.cmake" >&2; exit 1; }

# checkJoin LABEL LINE-END COMMAND...: runs COMMAND playlist.txt joined.wav in a fresh copy of
# the examples and checks its console lines, its status and the joined file (bench/wavcheck.py
# compares the sample bytes with the inputs').
checkJoin() {
  local label=$1 lineEnd=$2 dir=$work/join-$1 status=0
  shift 2
  mkdir -p "$dir"
  cp examples/intro.wav examples/middle.wav examples/outro.wav examples/playlist.txt "$dir"
  (cd "$dir" && "$@" playlist.txt joined.wav >"$dir/console.txt") || status=$?
  printf 'Concatting file middle.wav: ok.%b\nConcatting file outro.wav: ok.%b\n' "$lineEnd" \
    "$lineEnd" >"$dir/expected.txt"
  if ((status != 0)); then
    fail "$label: the join ended with status $status"
  elif ! cmp -s "$dir/expected.txt" "$dir/console.txt"; then
    fail "$label: unexpected console lines:"
    cat -A "$dir/console.txt" >&2
  elif ! verdict=$(python3 bench/wavcheck.py "$dir/joined.wav" "$dir/playlist.txt"); then
    fail "$label: $verdict"
  else
    pass "$label joins the examples ($verdict)"
  fi
}

echo "== Debian package"
cpack --config "$native/CPackConfig.cmake" -G DEB -B "$native/packages" >"$work/cpack-deb.log" ||
  { cat "$work/cpack-deb.log" >&2; exit 1; }
deb=$(ls "$native"/packages/brellix_"$version"_*.deb)
echo "$deb"

# The files (not directories) with their modes and owners, exactly.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' >"$work/deb-files.txt"
cat >"$work/deb-expected.txt" <<LIST
-rwxr-xr-x root/root ./usr/bin/brellix
-rw-r--r-- root/root ./usr/share/doc/brellix/README.md
-rw-r--r-- root/root ./usr/share/doc/brellix/copyright
-rw-r--r-- root/root ./usr/share/man/man1/brellix.1.gz
LIST
if diff -u "$work/deb-expected.txt" "$work/deb-files.txt" >&2; then
  pass "the .deb holds the binary, the manual page, README.md and copyright"
else
  fail "the .deb's files differ from the list above"
fi

for field in "Package: brellix" "Version: $version" "Section: sound" "Architecture: amd64"; do
  if dpkg-deb -f "$deb" "${field%%:*}" | grep -qx "${field#*: }"; then
    pass "control field $field"
  else
    fail "control field ${field%%:*} is '$(dpkg-deb -f "$deb" "${field%%:*}")', not '${field#*: }'"
  fi
done
for field in Maintainer Description Depends; do
  if [[ -n $(dpkg-deb -f "$deb" "$field") ]]; then
    pass "control field $field is set"
  else
    fail "control field $field is empty"
  fi
done

unpacked=$work/deb
dpkg-deb -x "$deb" "$unpacked"

copyright=$unpacked/usr/share/doc/brellix/copyright
if head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' &&
  grep -q '^License: Expat$' "$copyright" && grep -q '^ Permission is hereby granted' "$copyright"; then
  pass "copyright file in the machine-readable format, with the MIT text"
else
  fail "copyright file:"
  cat "$copyright" >&2
fi

# gzip -9n: no file name (flag bit 3), no time stamp (bytes 4 to 7), maximum compression (XFL 2).
page=$unpacked/usr/share/man/man1/brellix.1.gz
read -r -a header < <(od -An -tu1 -N9 "$page")
if ((header[0] == 31 && header[1] == 139 && (header[3] & 8) == 0 && header[4] + header[5] +
  header[6] + header[7] == 0 && header[8] == 2)) && gzip -dc "$page" | cmp -s - man/brellix.1; then
  pass "manual page compressed with gzip -9n"
else
  fail "the manual page is not man/brellix.1 compressed with gzip -9n (header ${header[*]})"
fi
if MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" >"$work/man.txt" 2>"$work/man-warnings.txt" &&
  [[ ! -s $work/man-warnings.txt ]] && grep -q 'brellix - join WAV recordings end to end' "$work/man.txt" &&
  grep -q "Brellix $version" "$work/man.txt"; then
  pass "man -l renders the page ($(wc -l <"$work/man.txt") lines, no warning)"
else
  fail "man -l:"
  cat "$work/man-warnings.txt" >&2
fi

checkJoin deb '' "$unpacked/usr/bin/brellix"

echo "== Windows zip"
cpack --config "$cross/CPackConfig.cmake" -G ZIP -B "$cross/packages" >"$work/cpack-zip.log" ||
  { cat "$work/cpack-zip.log" >&2; exit 1; }
top=brellix-$version-win64
zip=$cross/packages/$top.zip
echo "$zip"
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/zip-files.txt"
printf '%s\n' "$top/Brellix.exe" "$top/LICENSE.txt" "$top/README.md" >"$work/zip-expected.txt"
if diff -u "$work/zip-expected.txt" "$work/zip-files.txt" >&2; then
  pass "the zip holds Brellix.exe, README.md and LICENSE.txt"
else
  fail "the zip's files differ from the list above"
fi
unzip -q "$zip" -d "$work/zip"
exe=$work/zip/$top/Brellix.exe

resource=$(python3 tests/versioninfo.py "$exe") || true
expected="file $version.0 product $version.0 strings $version $version"
if [[ $resource == "$expected" ]]; then
  pass "Brellix.exe version resource: $resource"
else
  fail "Brellix.exe version resource is '$resource', not '$expected'"
fi

wineSetUp "$cross/wine"
checkJoin zip '\r' wineRun "$work/wine-join.log" "$exe"

if ((failures > 0)); then
  echo "check-packages: $failures check(s) failed" >&2
  exit 1
fi
echo "check-packages: all checks passed"
