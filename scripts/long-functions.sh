#!/usr/bin/env bash
# Lists the functions longer than N lines (default 60) in the C++ sources
# under the given folders, longest first, as
#   LINES  file:line  name
# A function's length runs from the line its name is on to its closing brace.
# The scan counts braces with comments, string and character literals (raw
# strings too) taken out, so it needs no compiler; lambdas count as part of
# the function they are written in.  Exits 1 when it lists any.
#
#   scripts/long-functions.sh [-n N] FOLDER...
set -euo pipefail
LIMIT=60
if [ "${1:-}" = "-n" ]; then
    LIMIT="$2"
    shift 2
fi
if [ "$#" -eq 0 ]; then
    echo "usage: $0 [-n N] FOLDER..." >&2
    exit 2
fi

# The scan reads the file names on its standard input; its own text comes on
# descriptor 3.
find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | LIMIT="$LIMIT" python3 /dev/fd/3 3<<'SCAN'
import os, re, sys

def blank(text):
    """The text with comments and literals replaced by spaces (newlines kept)."""
    out = []
    i, n = 0, len(text)
    def keep_lines(s):
        return "".join("\n" if c == "\n" else " " for c in s)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(keep_lines(text[i:j])); i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(keep_lines(text[i:j])); i = j
        elif c == "R" and i + 1 < n and text[i + 1] == "\"" and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_") or text[i - 1] in "uU8L"):
            m = re.match(r"R\"([^(\s]{0,16})\(", text[i:])
            if not m:
                out.append(c); i += 1; continue
            end = ")" + m.group(1) + "\""
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append(keep_lines(text[i:j])); i = j
        elif c == "\"" or (c == "\x27" and not (i > 0 and (text[i - 1].isalnum() and text[i - 1] not in "uUL"))):
            # A digit separator (1'000) is not a character literal.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(keep_lines(text[i:j])); i = j
        elif c == "#" and (i == 0 or text[text.rfind("\n", 0, i) + 1:i].strip() == ""):
            # Preprocessor lines, with their continuations.
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n; break
                if text[k - 1] == "\\":
                    j = k + 1; continue
                break
            out.append(keep_lines(text[i:k])); i = k
        else:
            out.append(c); i += 1
    return "".join(out)

SCOPE = re.compile(r"(namespace|class|struct|union|enum)\b")
CONTROL = re.compile(r"\b(if|for|while|switch|catch|do|else|try)\b")

def closing(s, i):
    """The index of the brace that closes the one at s[i]."""
    depth = 0
    for j in range(i, len(s)):
        if s[j] == "{":
            depth += 1
        elif s[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(s)

def functions(text):
    """(name, first line, last line) of each function body at namespace or class level."""
    s = blank(text)
    found = []
    start = 0       # where the current declaration began
    i, n = 0, len(s)
    while i < n:
        c = s[i]
        if c in ";}":
            # A declaration ends, or a namespace or class does.
            start = i + 1
        elif c == "{":
            head = s[start:i]
            flat = " ".join(head.split())
            decl = re.sub(r"^template\s*<.*?>\s*", "", flat)
            if SCOPE.match(re.sub(r"^(inline|export)\s+", "", decl)) or re.fullmatch(r"extern\s*", decl):
                # Functions may be declared inside: go on within it.
                start = i + 1
            elif "(" in flat and "=" not in flat.split("(")[0] and not CONTROL.match(flat):
                j = closing(s, i)
                if re.search(r"\)\s*:[^:]", flat) and re.search(r"[\w>]\s*$", head):
                    # member{value} in the initializer list of a constructor: the
                    # body is a brace further on.
                    i = j + 1
                    continue
                m = re.search(r"([~\w:<>]*\w|operator\s*\S+)\s*$", head[:head.find("(")].rstrip())
                name_pos = start + (m.start(1) if m else 0)
                found.append((m.group(1) if m else "?", s.count("\n", 0, name_pos) + 1, s.count("\n", 0, j) + 1))
                i = start = j + 1
                continue
            else:
                # Any other brace at this level: an initializer, the body of an enum.
                i = closing(s, i) + 1
                continue
        i += 1
    return found

limit = int(os.environ["LIMIT"])
rows = []
for path in sys.stdin.read().split("\0"):
    if not path:
        continue
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for name, first, last in functions(text):
        length = last - first + 1
        if length > limit:
            rows.append((length, path, first, name))
rows.sort(key=lambda r: (-r[0], r[1], r[2]))
for length, path, line, name in rows:
    print(f"{length:5d}  {path}:{line}  {name}")
sys.exit(1 if rows else 0)
SCAN
