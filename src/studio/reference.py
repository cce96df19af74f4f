#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""The score language's reference for the studio page, from the docs.

  reference.py OUT.js DOC.md

Writes every table of commands in DOC (a Markdown table whose first heading
is "command") as a JavaScript module: REFERENCE = {source, tables: [{header,
rows}]}, each cell as HTML. The docs stay the only copy; the page shows what
they say.
"""

import html
import json
import os
import re
import sys


def cells(line):
    """The cells of a Markdown table row; a pipe written \\| stays in its cell."""
    body = line.strip()
    if body.startswith("|"):
        body = body[1:]
    if body.endswith("|") and not body.endswith("\\|"):
        body = body[:-1]
    return [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", body)]


def inline(text):
    """Markdown inline text as HTML: code spans, emphasis, strong, links as their text."""
    out = []
    for i, part in enumerate(re.split(r"(`+)(.*?)\1", text)):
        if i % 3 == 1:
            continue
        if i % 3 == 2:
            out.append("<code>" + html.escape(part.strip() or part) + "</code>")
            continue
        part = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", part)
        part = html.escape(part, quote=False)
        part = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", part)
        part = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"<em>\1</em>", part)
        out.append(part)
    return "".join(out)


def tables(lines):
    """Every table whose first heading cell is "command": [{header, rows}]."""
    found, i = [], 0
    while i + 1 < len(lines):
        head = lines[i]
        rule = lines[i + 1]
        if head.lstrip().startswith("|") and re.fullmatch(r"\s*\|?[\s:|-]+\|?\s*", rule) and "-" in rule:
            header = cells(head)
            i += 2
            rows = []
            while i < len(lines) and lines[i].lstrip().startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            if header and header[0].lower() == "command":
                found.append({"header": [inline(c) for c in header],
                              "rows": [[inline(c) for c in r] for r in rows]})
        else:
            i += 1
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    out, doc = sys.argv[1:]
    with open(doc, encoding="utf-8") as f:
        found = tables(f.read().splitlines())
    if not found:
        sys.exit(f"reference.py: no table of commands in {doc}")
    source = "docs/" + os.path.basename(doc)
    module = {"source": source, "tables": found}
    text = ("// Written by src/studio/reference.py from " + source + "; edit that file, not this one.\n"
            "export const REFERENCE = " + json.dumps(module, indent=1, ensure_ascii=False) + ";\n")
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
