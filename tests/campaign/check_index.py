#!/usr/bin/env python3
"""Checks a quick-look index.html with a real HTML parser.

Every link and picture must resolve to an existing file relative to the page
(links are relative and percent-encoded), links must not name a scheme or an
absolute path, and the page must hold no script.  Prints one line per table
row: the table's class, then the cells' text, tab-separated.  Exits 1 and
names each fault when anything is wrong.
"""
import os
import sys
from html.parser import HTMLParser
from urllib.parse import unquote, urlsplit


class Index(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.faults = []
        self.rows = []       # (table class, [cell texts])
        self.table = None
        self.row = None
        self.cell = None
        self.refs = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script":
            self.faults.append("page holds a script")
        if tag == "table":
            self.table = a.get("class", "")
        elif tag == "tr" and self.table is not None:
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = ""
        for name in ("href", "src"):
            if name in a:
                self.refs.append((tag, a[name]))

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.row is not None and self.cell is not None:
            self.row.append(self.cell.strip())
            self.cell = None
        elif tag == "tr" and self.row is not None:
            if self.row and not all(c == "" for c in self.row):
                self.rows.append((self.table, self.row))
            self.row = None
        elif tag == "table":
            self.table = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def main():
    page = sys.argv[1]
    base = os.path.dirname(os.path.abspath(page))
    parser = Index()
    with open(page, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    faults = parser.faults
    for tag, ref in parser.refs:
        parts = urlsplit(ref)
        if parts.scheme or parts.netloc or ref.startswith("/"):
            faults.append("not a relative link: %r" % ref)
            continue
        target = os.path.normpath(os.path.join(base, unquote(parts.path)))
        if not os.path.isfile(target):
            faults.append("%s link does not resolve: %r" % (tag, ref))
    for table, cells in parser.rows:
        print("\t".join([table] + cells))
    print("refs\t%d" % len(parser.refs))
    for fault in faults:
        print("FAULT\t" + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
