#!/usr/bin/env python3
"""Checks the relative links in the project's Markdown files.

    python3 tests/check-links.py [SOURCE-DIR]

Every link or image that is not a URL must name a file or directory that exists (relative to the
file it is in), and a #fragment must name a heading of the Markdown file it points to, as GitHub
makes anchors of headings: lower case, punctuation dropped, each space a hyphen, and -1, -2, ...
added to a repeated one. Links inside code (fenced blocks, indented blocks, `spans`) are text, not
links. Prints each broken link with its file and line, and exits 1 if there is any.
"""

import re
import sys
from pathlib import Path

# The files checked, relative to the source directory: the README, the contributors' guide, every
# page under docs/ and the benchmark's own README.
PATTERNS = ["README.md", "CONTRIBUTING.md", "docs/*.md", "bench/README.md"]

FENCE = re.compile(r"^ {0,3}(```+|~~~+)")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)[ \t]*#*[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target) and ![alt](target), with an optional "title"; text may hold one level of [].
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^\s)>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
# [label]: target
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
URL = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """Yields (line number, line) for the lines outside fenced and indented code blocks."""
    fence = None
    previous_blank = True
    in_indented = False
    for number, line in enumerate(text.split("\n"), start=1):
        match = FENCE.match(line)
        if fence is not None:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            continue
        if match:
            fence = match.group(1)
            continue
        blank = line.strip() == ""
        # An indented code block: four spaces after a blank line. (List items here continue with
        # two spaces, so four after a blank line is always code.)
        if not blank and line.startswith("    ") and (previous_blank or in_indented):
            in_indented = True
            continue
        if not blank:
            in_indented = False
        previous_blank = blank
        yield number, line


def anchor_of(heading):
    """GitHub's anchor for a heading's text."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link keeps its text
    text = re.sub(r"<[^>]+>", "", text)  # inline HTML
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


_anchors = {}


def anchors_of(path):
    """The anchors of a Markdown file's headings."""
    cache = _anchors
    if path not in cache:
        seen = {}
        anchors = set()
        for _, line in prose_lines(path.read_text(encoding="utf-8")):
            match = HEADING.match(line)
            if not match:
                continue
            anchor = anchor_of(match.group(2))
            count = seen.get(anchor, 0)
            seen[anchor] = count + 1
            anchors.add(anchor if count == 0 else f"{anchor}-{count}")
        cache[path] = anchors
    return cache[path]


def targets_in(line):
    line = CODE_SPAN.sub("", line)
    match = REFERENCE.match(line)
    if match:
        yield match.group(1)
        return
    for match in INLINE_LINK.finditer(line):
        yield match.group(1)


def check_file(path, root):
    problems = []
    links = 0
    for number, line in prose_lines(path.read_text(encoding="utf-8")):
        for target in targets_in(line):
            if URL.match(target):
                continue
            links += 1
            where = f"{path.relative_to(root)}:{number}: {target}"
            name, _, fragment = target.partition("#")
            destination = (path.parent / name).resolve() if name else path
            if not destination.exists():
                problems.append(f"{where}: no such file or directory")
                continue
            if not fragment:
                continue
            if destination.suffix != ".md" or not destination.is_file():
                problems.append(f"{where}: a heading anchor in a file that is not Markdown")
            elif fragment not in anchors_of(destination):
                problems.append(f"{where}: no heading with the anchor #{fragment}")
    return links, problems


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    root = root.resolve()
    files = sorted({p for pattern in PATTERNS for p in root.glob(pattern)})
    if not files:
        print(f"check-links: no Markdown files under {root}", file=sys.stderr)
        return 1
    total = 0
    problems = []
    for path in files:
        links, found = check_file(path, root)
        total += links
        problems += found
    for problem in problems:
        print(f"check-links: {problem}", file=sys.stderr)
    if problems:
        print(f"check-links: {len(problems)} of {total} relative links are broken", file=sys.stderr)
        return 1
    print(f"check-links: {total} relative links in {len(files)} files resolve")
    return 0


if __name__ == "__main__":
    sys.exit(main())
