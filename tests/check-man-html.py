#!/usr/bin/env python3
"""Checks that the manual page rendered as HTML shows its examples as the page does.

    python3 tests/check-man-html.py PAGE HTML

Every example block of the page (.EX to .EE) must stand in the HTML as one <pre> block whose text,
tags dropped and entities decoded, is the block's lines exactly: no empty line that the page does
not have (mandoc's <br/> before an indented line makes one), no line joined or changed. Exits 1
with the differences otherwise.
"""

import html
import re
import sys

# The roff escapes the examples use; any other is reported, so that nothing passes unread.
ESCAPES = {r"\-": "-", r"\e": "\\", r"\(aq": "'", r"\(dq": '"', r"\&": "", r"\(ti": "~"}
ESCAPE = re.compile(r"\\(?:\(..|.)")


def roff_text(line):
    def replace(match):
        escape = match.group(0)
        if escape not in ESCAPES:
            raise ValueError(f"an escape this check does not know: {escape} in {line!r}")
        return ESCAPES[escape]

    return ESCAPE.sub(replace, line)


def examples(page):
    blocks = []
    block = None
    for line in page.split("\n"):
        if line.startswith(".EX"):
            block = []
        elif line.startswith(".EE"):
            blocks.append("\n".join(block))
            block = None
        elif block is not None:
            if line.startswith(".") or line.startswith("'"):
                raise ValueError(f"a request inside an example: {line!r}")
            block.append(roff_text(line))
    return blocks


def pre_blocks(document):
    texts = []
    for match in re.finditer(r"<pre[^>]*>(.*?)</pre>", document, re.S):
        text = html.unescape(re.sub(r"<[^>]+>", "", match.group(1)))
        texts.append(text.strip("\n"))
    return texts


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as page_file:
        wanted = examples(page_file.read())
    with open(sys.argv[2], encoding="utf-8") as html_file:
        shown = pre_blocks(html_file.read())
    problems = []
    if not wanted:
        problems.append("the page has no examples")
    for block in wanted:
        if block not in shown:
            near = [text for text in shown if text.split("\n")[0] == block.split("\n")[0]]
            problems.append(f"the example\n{block}\nis shown as\n{near[0] if near else '(nothing)'}")
    for problem in problems:
        print(f"check-man-html: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"check-man-html: the {len(wanted)} examples are shown as the page has them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
