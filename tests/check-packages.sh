#!/usr/bin/env bash
# Makes the packages and checks them as a user would get them: the Debian package from the native
# build (its contents and control fields, the manual page and changelog gzip -9n, the page rendered
# by man, lintian with no error or warning, the binary from dpkg-deb -x joining the examples) and
# the Windows zip from the mingw build (its contents, the manual page in HTML, the version resource
# of Brellix.exe, Brellix.exe joining the examples under wine).
#
#   bash tests/check-packages.sh [native-build-dir [windows-build-dir]]
#
# The build directories (default build and build-win) must be configured and built: run-all.sh
# builds build, and run-windows.sh builds build-win, before calling this.
# Needs (Debian): dpkg-dev, file, man-db, groff-base, lintian, unzip, python3, wine64.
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

# The version the build was configured with, as CPack names the packages, and the Debian
# package's revision.
cpackValue() { sed -n "s/^set($1 \"\\(.*\\)\")\$/\\1/p" "$2"; }
version=$(cpackValue CPACK_PACKAGE_VERSION "$native/CPackConfig.cmake")
[[ -n $version ]] || { echo "check-packages: no version in $native/CPackConfig.cmake" >&2; exit 1; }
debVersion=$version-$(cpackValue CPACK_DEBIAN_PACKAGE_RELEASE "$native/CPackConfig.cmake")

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
deb=$(ls "$native"/packages/brellix_"$debVersion"_*.deb)
echo "$deb"

# The files (not directories) with their modes and owners, exactly.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' >"$work/deb-files.txt"
cat >"$work/deb-expected.txt" <<LIST
-rwxr-xr-x root/root ./usr/bin/brellix
-rw-r--r-- root/root ./usr/share/doc/brellix/README.md
-rw-r--r-- root/root ./usr/share/doc/brellix/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/brellix/copyright
-rw-r--r-- root/root ./usr/share/doc/brellix/docs/benchmark.md
-rw-r--r-- root/root ./usr/share/doc/brellix/docs/formats.md
-rw-r--r-- root/root ./usr/share/doc/brellix/docs/windows.md
-rw-r--r-- root/root ./usr/share/lintian/overrides/brellix
-rw-r--r-- root/root ./usr/share/man/man1/brellix.1.gz
LIST
if diff -u "$work/deb-expected.txt" "$work/deb-files.txt" >&2; then
  pass "the .deb holds the binary, the manual page, README.md and docs/, changelog, copyright and overrides"
else
  fail "the .deb's files differ from the list above"
fi

for field in "Package: brellix" "Version: $debVersion" "Section: sound" "Architecture: amd64"; do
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

# checkShippedLinks LABEL DIR: every relative link of the README and the docs shipped in DIR leads
# to a file shipped beside them (and a #fragment to a heading there).
checkShippedLinks() {
  local verdict
  if verdict=$(python3 tests/check-links.py "$2" 2>&1); then
    pass "$1: ${verdict#check-links: }"
  else
    fail "$1: links that lead to nothing shipped:"
    echo "$verdict" >&2
  fi
}
checkShippedLinks "the .deb's README" "$unpacked/usr/share/doc/brellix"

copyright=$unpacked/usr/share/doc/brellix/copyright
if head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' &&
  grep -q '^License: Expat$' "$copyright" && grep -q '^ Permission is hereby granted' "$copyright"; then
  pass "copyright file in the machine-readable format, with the MIT text"
else
  fail "copyright file:"
  cat "$copyright" >&2
fi

# gzip -9n: no file name (flag bit 3), no time stamp (bytes 4 to 7), maximum compression (XFL 2).
# checkGzip FILE SOURCE LABEL: FILE is SOURCE compressed that way.
checkGzip() {
  local header
  read -r -a header < <(od -An -tu1 -N9 "$1")
  if ((header[0] == 31 && header[1] == 139 && (header[3] & 8) == 0 && header[4] + header[5] +
    header[6] + header[7] == 0 && header[8] == 2)) && gzip -dc "$1" | cmp -s - "$2"; then
    pass "$3 compressed with gzip -9n"
  else
    fail "$3 is not $2 compressed with gzip -9n (header ${header[*]})"
  fi
}
page=$unpacked/usr/share/man/man1/brellix.1.gz
checkGzip "$page" man/brellix.1 "manual page"
checkGzip "$unpacked/usr/share/doc/brellix/changelog.Debian.gz" cmake/changelog.Debian "changelog"
if MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" >"$work/man.txt" 2>"$work/man-warnings.txt" &&
  [[ ! -s $work/man-warnings.txt ]] && grep -q 'brellix - join WAV recordings end to end' "$work/man.txt" &&
  grep -q "Brellix $version" "$work/man.txt"; then
  pass "man -l renders the page ($(wc -l <"$work/man.txt") lines, no warning)"
else
  fail "man -l:"
  cat "$work/man-warnings.txt" >&2
fi

# lintian: no error and no warning. Overridden tags (usr/share/lintian/overrides/brellix, each
# with its reason) are listed, and so are the info and pedantic tags, which do not fail the check.
# With --show-overrides lintian's own --fail-on would count the overridden tag, so the verdict is
# taken from the E: and W: lines; its status tells only whether it ran.
lintianStatus=0
lintian --display-info --pedantic --show-overrides --fail-on none "$deb" >"$work/lintian.txt" \
  2>"$work/lintian-stderr.txt" || lintianStatus=$?
if ((lintianStatus == 0)) && ! grep -q '^[EW]: ' "$work/lintian.txt"; then
  pass "lintian: no error or warning ($(grep -c '^[IPO]: ' "$work/lintian.txt") info, pedantic or overridden tags)"
  grep '^[IPO]: ' "$work/lintian.txt" | sed 's/^/  /' || true
else
  fail "lintian (status $lintianStatus):"
  cat "$work/lintian.txt" "$work/lintian-stderr.txt" >&2
fi

checkJoin deb '' "$unpacked/usr/bin/brellix"

echo "== Windows zip"
cpack --config "$cross/CPackConfig.cmake" -G ZIP -B "$cross/packages" >"$work/cpack-zip.log" ||
  { cat "$work/cpack-zip.log" >&2; exit 1; }
top=brellix-$version-win64
zip=$cross/packages/$top.zip
echo "$zip"
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/zip-files.txt"
printf '%s\n' "$top/Brellix.exe" "$top/LICENSE.txt" "$top/README.md" "$top/brellix.html" \
  "$top/docs/benchmark.md" "$top/docs/formats.md" "$top/docs/windows.md" |
  LC_ALL=C sort >"$work/zip-expected.txt"
LC_ALL=C sort -o "$work/zip-files.txt" "$work/zip-files.txt"
if diff -u "$work/zip-expected.txt" "$work/zip-files.txt" >&2; then
  pass "the zip holds Brellix.exe, brellix.html, README.md, docs/ and LICENSE.txt"
else
  fail "the zip's files differ from the list above"
fi
unzip -q "$zip" -d "$work/zip"
exe=$work/zip/$top/Brellix.exe

# brellix.html is the manual page: an HTML document with the page's title line, its NAME line and
# its sections (searched with every run of white space as one space, as the renderer breaks lines).
html=$work/zip/$top/brellix.html
htmlText=$(tr -s '[:space:]' ' ' <"$html" 2>/dev/null || true)
missing=()
for text in '<html' '</html>' 'BRELLIX' 'join WAV recordings end to end' "Brellix $version" \
  'SYNOPSIS' 'EXIT STATUS' 'Concatting file' 'Reasons for an entry'; do
  [[ $htmlText == *"$text"* ]] || missing+=("$text")
done
if ((${#missing[@]} == 0)); then
  pass "brellix.html is the manual page in HTML ($(wc -c <"$html") bytes)"
else
  fail "brellix.html lacks: ${missing[*]}"
fi

# Its examples as the page shows them (no empty line inside a pipeline).
if verdict=$(python3 tests/check-man-html.py man/brellix.1 "$html" 2>&1); then
  pass "brellix.html: ${verdict#check-man-html: }"
else
  fail "brellix.html does not show the examples as the page has them:"
  echo "$verdict" >&2
fi
checkShippedLinks "the zip's README" "$work/zip/$top"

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
