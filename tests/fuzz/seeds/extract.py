#!/usr/bin/env python3
"""Seeds for the fuzz targets from the repository's own tests.

    extract.py expr <ExprTest.cpp> <out-dir>      the expressions of the expression tests
    extract.py script <test-folder> <out-dir>     the scripts of the script tests

A C++ string literal continued over several lines counts as one text. The script tests'
own output routine Print is turned into ShowMessage, which every engine has.
"""
import ast
import hashlib
import os
import re
import sys

LITERAL = re.compile(r'R"\((.*?)\)"|"((?:\\.|[^"\\\n])*)"', re.S)


def texts(source):
    """Every string literal, adjacent literals joined."""
    out, current, last_end = [], None, None
    for m in LITERAL.finditer(source):
        if m.group(1) is not None:
            value = m.group(1)
        else:
            try:
                value = ast.literal_eval('"' + m.group(2) + '"')
            except (ValueError, SyntaxError):
                continue
        if current is not None and source[last_end:m.start()].strip() == "":
            current += value
        else:
            if current is not None:
                out.append(current)
            current = value
        last_end = m.end()
    if current is not None:
        out.append(current)
    return out


def save(out_dir, text):
    data = text.encode("utf-8")
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)


def main():
    kind, source, out_dir = sys.argv[1:4]
    files = [source] if os.path.isfile(source) else [
        os.path.join(source, n) for n in sorted(os.listdir(source)) if n.endswith(".cpp")]
    count = 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            found = texts(f.read())
        for text in found:
            if kind == "expr":
                if text and "\n" not in text and len(text) < 200:
                    save(out_dir, text)
                    count += 1
            elif re.search(r"\bbegin\b", text, re.I) and re.search(r"\bend\b", text, re.I):
                save(out_dir, re.sub(r"\bPrint\(", "ShowMessage(", text))
                count += 1
    print(f"{count} seeds for {kind}")


if __name__ == "__main__":
    main()
