#!/usr/bin/env bash
# Checks a manual page: groff (and mandoc, where installed) must read it without a single warning,
# mandoc's style notes included, its HTML rendering must show the examples as the page has them,
# and its title line must name the given version.
#
#   bash tests/check-man-page.sh PAGE VERSION
set -euo pipefail
page=$1
version=$2

# groff reports unknown macros and bad requests on stderr but still exits 0.
warnings=$(groff -man -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
  echo "check-man-page: groff warns about $page:" >&2
  echo "$warnings" >&2
  exit 1
fi
if command -v mandoc >/dev/null; then
  # -W style reports everything down to style notes, and exits non-zero on any of them.
  if ! notes=$(mandoc -T lint -W style "$page" 2>&1) || [[ -n $notes ]]; then
    echo "check-man-page: mandoc -T lint -W style reports on $page:" >&2
    echo "$notes" >&2
    exit 1
  fi
fi
# The Windows zip carries the page rendered by mandoc: its examples must show as the page has them.
if command -v mandoc >/dev/null && command -v python3 >/dev/null; then
  html=$(mktemp)
  trap 'rm -f "$html"' EXIT
  mandoc -T html "$page" >"$html"
  python3 "$(dirname "$0")/check-man-html.py" "$page" "$html"
fi
if ! grep -q "^\.TH BRELLIX 1 [0-9-]* \"Brellix $version\"" "$page"; then
  echo "check-man-page: the .TH line of $page does not name Brellix $version" >&2
  exit 1
fi
echo "check-man-page: $page is clean and names Brellix $version"
