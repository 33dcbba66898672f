#!/usr/bin/env python3
"""A new server method is one line of the method table. On a copy of the table with one row more, in a
temporary folder: both generators succeed; the new method appears in every file they write about the
server's method-table interfaces, and otherwise those files are as committed, line for line, but for the
interface's slot count; the files about the other interfaces are as committed; and the code over the
generated files compiles as it stands: the proxies, the test server's slots, the recording layer's
wrapper, the table as C++ data with its index (and the tests' caller of every proxy), the headers in C,
the interface definitions under widl and the proxy/stub's layout check. Rows that break the table are refused, naming their line.

    new_method_test.py SOURCE_DIR CXX CC WIDL
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile

SOURCE, CXX, CC, WIDL = sys.argv[1:5]
TABLE = os.path.join(SOURCE, "proxies", "server_methods.txt")
METHODS_GEN = os.path.join(SOURCE, "scripts", "gen_server_methods.py")
IDL_GEN = os.path.join(SOURCE, "scripts", "gen_server_idl.py")
DEFINES = ["-DWINVER=0x0601", "-D_WIN32_WINNT=0x0601", "-DNOMINMAX"]
WARNINGS = ["-Wall", "-Wextra", "-Werror"]

# New rows: the row, its interface's number, its slot, and the method's name in the interface.
NEW_ROWS = [
    ("IApiServer  | 165 | E | 2 inputs, status, value | value; 0 | Lookup(const char *key, int32_t count)",
     1, 165, "Lookup"),
    ("IApiServer2 |  15 | M | 1 input, status, QuadList | the list; empty list", 2, 15, "Slot15"),
    ("IApiServer3 |   4 | R | 2 inputs, StringList, status | status; list through the last argument",
     3, 4, "Slot4"),
]

# Rows the generators refuse, each with what the refusal says.
BAD_ROWS = [
    ("IApiServer  | 166 | C | 2 inputs, status | status", "IApiServer slot 166 where slot 165 comes next"),
    ("IApiServer  | 165 | C | 2 inputs, value | status", "family C: wants inputs, status; status"),
    ("IApiServer  | 165 | Z | 2 inputs, status | status", "unknown family Z"),
    ("IApiServer  | 165 | H | 1 input, status, QuadList | QuadList; zeroed", "family H: wants"),
    ("IApiServer4 |   3 | C | status | status", "interface 'IApiServer4' (no interface line before)"),
]

# Files written about the other interfaces (the optional ones and the sink) and their identifiers.
UNCHANGED = ["include/orvane/server_ext.h", "session/server_iids_gen.inc"]

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what, file=sys.stderr)


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def table_with(row):
    """The committed table with `row` after the last row of its interface."""
    iface = row.split("|")[0].strip()
    lines = open(TABLE, encoding="ascii").read().split("\n")
    rows = [n for n, line in enumerate(lines) if line.split("|")[0].strip() == iface]
    last = rows[-1] if rows else len(lines) - 1
    return "\n".join(lines[:last + 1] + [row] + lines[last + 1:])


def generate(work, table_text):
    """Runs both generators on the table into work/out: their outputs (path -> text), or None and what
    they said."""
    table = os.path.join(work, "server_methods.txt")
    out = os.path.join(work, "out")
    with open(table, "w", encoding="ascii") as f:
        f.write(table_text)
    messages = ""
    for gen in (METHODS_GEN, IDL_GEN):
        r = run([sys.executable, gen, "--table", table, "--out", out])
        if r.returncode != 0:
            messages += r.stdout
    if messages:
        return None, messages
    files = {}
    for top, _, names in os.walk(out):
        for name in names:
            path = os.path.join(top, name)
            files[os.path.relpath(path, out).replace(os.sep, "/")] = open(path, encoding="ascii").read()
    return files, ""


def committed(rel):
    return open(os.path.join(SOURCE, rel), encoding="ascii").read()


def slot_count(iface, n):
    return 'Q_STATIC_ASSERT(sizeof(%sVtbl) == %d * sizeof(void *), "%s has %d slots");' % (iface, n, iface, n)


def one_slot_more(line, iface):
    """The slot-count assertion `line` of `iface` with one slot more; None for any other line."""
    m = re.search(r"== (\d+) \*", line)
    n = int(m.group(1)) if m else 0
    return slot_count(iface, n + 1) if m and line == slot_count(iface, n) else None


def check_added(rel, old, new, iface, mentions):
    """`new` is `old` with lines added that mention the method, and the interface's slot count one up."""
    old_lines, new_lines = old.split("\n"), new.split("\n")
    added = False
    matcher = difflib.SequenceMatcher(None, old_lines, new_lines, autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        was, now = old_lines[i1:i2], new_lines[j1:j2]
        if op == "equal":
            continue
        if op == "insert" and any(m in line for line in now for m in mentions):
            added = True
        elif op != "replace" or len(was) != 1 or now != [one_slot_more(was[0], iface)]:
            fail("%s: lines changed besides the new method: %r -> %r" % (rel, was, now))
    if not added:
        fail("%s: the new method is missing" % rel)


def compile_outputs(work, iface, slot, count):
    """The code over the generated files compiles with them in front of the source tree's."""
    out = os.path.join(work, "out")
    widl_dir = os.path.join(work, "widl")
    os.makedirs(widl_dir)
    includes = ["-I" + os.path.join(out, "include"), "-I" + out,
                "-I" + os.path.join(SOURCE, "include"), "-I" + SOURCE]
    index_check = os.path.join(work, "index_check.cpp")
    with open(index_check, "w") as f:
        f.write('#include "tests/proxies/invoke.h"\n'
                "using namespace ovmethods;\n"
                "constexpr const Method &kNew = kMethods[kFirstIndex[%d] + %d - 3];\n"
                'static_assert(kNew.iface == %d && kNew.slot == %d, "the index finds the new method");\n'
                "static_assert(kFirstIndex[%d + 1] == kFirstIndex[%d] + %d - 2,"
                ' "its interface ends with it");\n'
                'static_assert(kMethodCount == %d, "one method more");\n'
                % (iface, slot, iface, slot, iface, iface, slot, count))
    c_headers = os.path.join(work, "c_headers.c")
    with open(c_headers, "w") as f:
        f.write('#include "orvane/server.h"\n#include "orvane/proxies.h"\nint c_headers;\n')
    idl_flags = [WIDL, "-m32", "-Oif", "-I" + os.path.join(SOURCE, "proxystub"), "--nostdinc"]
    steps = [
        idl_flags + ["-h", "-H", os.path.join(widl_dir, "ovtypes.h"),
                     os.path.join(SOURCE, "proxystub", "ovtypes.idl")],
        idl_flags + ["-h", "-H", os.path.join(widl_dir, "ovserver.h"), "-p", "-P",
                     os.path.join(widl_dir, "ovserver_p.c"), os.path.join(out, "proxystub", "ovserver.idl")],
    ]
    cxx = [CXX, "-fsyntax-only", "-std=c++17"] + WARNINGS + DEFINES + includes
    for source in ["proxies/proxies.cpp", "testserver/server_object.cpp", "session/server_recording.cpp"]:
        steps.append(cxx + [os.path.join(SOURCE, source)])
    steps.append(cxx + [index_check])
    cc = [CC, "-fsyntax-only", "-std=c99"] + WARNINGS + DEFINES
    steps.append(cc + ["-pedantic-errors"] + includes + [c_headers])
    stub_includes = ["-I" + widl_dir, "-I" + os.path.join(SOURCE, "proxystub")] + includes
    for source in [os.path.join(SOURCE, "proxystub", "layout_check.c"),
                   os.path.join(widl_dir, "ovserver_p.c")]:
        steps.append(cc + ["-DREGISTER_PROXY_DLL"] + stub_includes + [source])
    for cmd in steps:
        r = run(cmd)
        if r.returncode != 0:
            fail("does not build with the new row: %s\n%s" % (" ".join(cmd), r.stdout[-3000:]))
            return


def check_new_row(row, iface, slot, name):
    with tempfile.TemporaryDirectory() as work:
        files, messages = generate(work, table_with(row))
        if files is None:
            fail("the generators refuse %r:\n%s" % (row, messages))
            return
        iface_name = ["IApiServer", "IApiServer2", "IApiServer3"][iface - 1]
        proxy = "Q_Api%dSlot%d" % (iface, slot)
        mentions = [name, proxy, "serve(%d," % slot, "OV_METHOD(%d, %d," % (iface, slot)]
        for rel, text in sorted(files.items()):
            old = committed(rel)
            if rel in UNCHANGED:
                if text != old:
                    fail("%s changed with a new row of %s" % (rel, iface_name))
                continue
            check_added(rel, old, text, iface_name, mentions)
        count = committed("proxies/method_table.inc").count("\nOV_METHOD(") + 1
        compile_outputs(work, iface, slot, count)


def check_bad_row(row, says):
    with tempfile.TemporaryDirectory() as work:
        files, messages = generate(work, table_with(row))
        if files is not None:
            fail("the generators accept %r" % row)
        elif says not in messages or "line " not in messages:
            fail("refusing %r, the generators say %r, not %r with its line" % (row, messages, says))
        elif os.path.exists(os.path.join(work, "out")):
            fail("refusing %r, the generators wrote files" % row)


def main():
    # The committed table itself, through --table and --out: the generators write the committed files.
    with tempfile.TemporaryDirectory() as work:
        files, messages = generate(work, open(TABLE, encoding="ascii").read())
    if files is None:
        fail("the generators refuse the committed table:\n" + messages)
    else:
        for rel, text in files.items():
            if text != committed(rel):
                fail("%s differs from what the generators write" % rel)
    for row, iface, slot, name in NEW_ROWS:
        check_new_row(row, iface, slot, name)
    for row, says in BAD_ROWS:
        check_bad_row(row, says)
    if failures:
        print("%d failure(s)" % len(failures), file=sys.stderr)
        return 1
    print("%d new rows and %d refused rows checked" % (len(NEW_ROWS), len(BAD_ROWS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
