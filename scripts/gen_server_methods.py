#!/usr/bin/env python3
"""Writes everything that follows from the server's method table, proxies/server_methods.txt:

    include/orvane/server_methods.h  IApiServer, IApiServer2, IApiServer3 in C++ and C form
    include/orvane/proxy_decls.h     the declaration of every proxy
    proxies/proxies_gen.inc          the definition of every proxy: one call of its family's template
    proxies/method_table.inc         the table as data for C++ code (OV_METHOD rows), for the test server,
                                     the tests and the marshalling code
    testserver/slots_gen.inc         the test server's implementation of every slot

The build does not run this script: run it after changing the table and commit its output.

    python3 scripts/gen_server_methods.py          write the files
    python3 scripts/gen_server_methods.py --check  exit 1 when a committed file differs from its output

Other generators (the interface definitions for marshalling) import this file and call load_table().
"""
import os
import re
import sys
from dataclasses import dataclass, field
from typing import List, Optional

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "proxies", "server_methods.txt")

INTERFACES = ["IApiServer", "IApiServer2", "IApiServer3"]
# The session's pointer to each interface, and the digit in its proxies' names.
GLOBALS = {"IApiServer": "ApiServer", "IApiServer2": "ApiServer2", "IApiServer3": "ApiServer3"}
NUMBERS = {"IApiServer": 1, "IApiServer2": 2, "IApiServer3": 3}
SLOT_RANGES = {"IApiServer": (3, 164), "IApiServer2": (3, 14), "IApiServer3": (3, 3)}

FLAT_RECORDS = ["WordPair", "WordTriple", "WordQuad", "Block24"]
LISTS = ["StringList", "Word32List", "PairList", "ByteList", "QuadList", "TextRecList", "LabelRecList",
         "GroupRecList", "TaggedItemList", "PropVals"]
VALUES = ["TypedVal", "PropVal"]
RECORDS = FLAT_RECORDS + LISTS + VALUES
# Parameter kinds of the table; an input whose declared type is a pointer is told apart below.
KINDS = ["in", "status", "value", "string"] + RECORDS
# Kinds of inputs by declared type: a text the server reads, the address of a 32-bit result that the
# server fills, another address; any other type is a plain 32-bit word.
INPUT_KINDS = {"const char *": "inText", "int32_t *": "inResult"}


def input_kind(ctype):
    return INPUT_KINDS.get(ctype, "inAddress" if ctype.endswith("*") else "in")

FAMILY_SIZES = {"A": 6, "B": 12, "C": 51, "D": 28, "E": 26, "F": 1, "G": 3, "H": 10, "J": 2, "K": 4,
                "L": 2, "M": 17, "N": 1, "P": 4, "Q": 5, "R": 3}


@dataclass
class Param:
    kind: str              # one of KINDS
    ctype: str             # C type of the server parameter
    name: str              # parameter name in declarations


@dataclass
class Method:
    interface: str
    slot: int
    family: str
    params: List[Param]    # server parameters in order
    result: str            # the table's result column
    name: str              # method name in the interface
    line: int
    shape: str = ""        # which template of the family (set by check_family)
    failure: int = 0       # family B: the value returned by a failed call
    proxy_result: str = ""  # C return type of the proxy
    proxy_params: List[str] = field(default_factory=list)  # C parameters of the proxy

    @property
    def inputs(self):
        return [p for p in self.params if p.kind == "in"]

    @property
    def proxy(self):
        return "Q_Api%dSlot%d" % (NUMBERS[self.interface], self.slot)

    def kinds(self):
        return [p.kind for p in self.params]


class TableError(Exception):
    pass


def parse_params(text, line):
    kinds = []
    if text == "none":
        return kinds
    for item in [t.strip() for t in text.split(",")]:
        m = re.fullmatch(r"(\d+) inputs?", item)
        if m:
            n = int(m.group(1))
            if (n == 1) != (item.endswith("input")):
                raise TableError("line %d: %r" % (line, item))
            kinds += ["in"] * n
        elif item in KINDS and item != "in":
            kinds.append(item)
        else:
            raise TableError("line %d: unknown parameter %r" % (line, item))
    return kinds


def parse_declaration(text, count, line):
    """'Name(type a, type b)' or '(type a, ...)': the method name (or None) and the typed inputs."""
    m = re.fullmatch(r"(\w*)\((.*)\)", text)
    if not m:
        raise TableError("line %d: declaration %r" % (line, text))
    typed = []
    for item in [t.strip() for t in m.group(2).split(",")]:
        dm = re.fullmatch(r"(.*?[\s*])(\w+)", item)
        if not dm:
            raise TableError("line %d: input %r" % (line, item))
        typed.append((dm.group(1).strip(), dm.group(2)))
    if len(typed) != count:
        raise TableError("line %d: %d typed inputs for %d inputs" % (line, len(typed), count))
    return (m.group(1) or None), typed


def load_table(path=TABLE):
    """The methods of the table in its order, each checked against the rules of its family."""
    methods = []
    with open(path, encoding="ascii") as f:
        for number, raw in enumerate(f, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            cols = [c.strip() for c in text.split("|")]
            if len(cols) not in (5, 6):
                raise TableError("line %d: %d columns" % (number, len(cols)))
            interface, slot, family, params, result = cols[:5]
            if interface not in INTERFACES:
                raise TableError("line %d: interface %r" % (number, interface))
            kinds = parse_params(params, number)
            name, typed = None, None
            if len(cols) == 6:
                name, typed = parse_declaration(cols[5], kinds.count("in"), number)
            plist, inputs = [], 0
            for k in kinds:
                if k == "in":
                    ctype, pname = typed[inputs] if typed else ("int32_t", "in%d" % (inputs + 1))
                    inputs += 1
                elif k in ("status", "value"):
                    ctype, pname = "int32_t *", k
                elif k == "string":
                    ctype, pname = "char **", "text"
                else:
                    ctype, pname = "struct %s *" % k, "out"
                plist.append(Param(k, ctype, pname))
            records = [p for p in plist if p.kind in RECORDS]
            if len(records) > 1:
                for n, p in enumerate(records, 1):
                    p.name = "out%d" % n
            m = Method(interface, int(slot), family, plist, result, name or "Slot%s" % slot, number)
            check_family(m)
            methods.append(m)
    check_table(methods)
    return methods


def split(kinds, pattern):
    """Matches kinds against a pattern of kinds where 'in*' stands for any number of inputs."""
    rx = ""
    for p in pattern:
        rx += r"(?:in,)*" if p == "in*" else re.escape(p) + ","
    return re.fullmatch(rx, ",".join(kinds) + ("," if kinds else "")) is not None


def check_family(m):
    k, f, r = m.kinds(), m.family, m.result
    ins = [c_param(p.ctype, p.name) for p in m.inputs]
    last = k[-1] if k else None

    def need(ok, what):
        if not ok:
            raise TableError("line %d: %s %d, family %s: %s" % (m.line, m.interface, m.slot, f, what))

    m.proxy_params = ins
    if f == "A":
        need(split(k, ["in*"]) and r == "none", "inputs only, no result")
        m.proxy_result = "void"
    elif f == "B":
        need(split(k, ["in*", "value"]) and r in ("value; -1", "value; 0"), "inputs, value; -1 or 0")
        m.failure = -1 if r == "value; -1" else 0
        m.proxy_result = "int32_t"
    elif f in "CDF":
        want = {"C": "status", "D": "none", "F": "1 or 0"}[f]
        need(split(k, ["in*", "status"]) and r == want, "inputs, status; " + want)
        m.proxy_result = "void" if f == "D" else "int32_t"
    elif f == "E":
        need(split(k, ["in*", "status", "value"]) and r == "value; 0", "inputs, status, value; 0")
        m.proxy_result = "int32_t"
    elif f == "G":
        need(split(k, ["status", "in*"]) and r == "0 or -1", "status, inputs; 0 or -1")
        m.proxy_result = "int32_t"
    elif f == "H":
        need(split(k[:-1], ["in*", "status"]) and last in FLAT_RECORDS and r == last + "; zeroed",
             "inputs, status, flat record; zeroed")
        m.proxy_result = last
    elif f == "J":
        need(split(k, ["status", "string", "in*"]) and r == "0 or -1; string through the first argument",
             "status, string, inputs")
        m.proxy_result = "int32_t"
        m.proxy_params = ["char **text"] + ins
    elif f == "K":
        need(split(k, ["in*", "status", "string"]) and r == "string; null", "inputs, status, string; null")
        m.proxy_result = "char *"
    elif f == "L":
        need(k == ["string"] and r == "string; null", "string; null")
        m.proxy_result = "char *"
    elif f == "M":
        need(split(k[:-1], ["in*", "status"]) and last in LISTS and r == "the list; empty list",
             "inputs, status, list")
        m.proxy_result = last
    elif f == "N":
        need(k == ["StringList"] and r == "the list; empty list", "StringList; empty list")
        m.proxy_result = "StringList"
    elif f == "P":
        need(split(k[:-1], ["in*", "status"]) and last in VALUES and r == last + "; zeroed",
             "inputs, status, TypedVal or PropVal; zeroed")
        m.proxy_result = last
    elif f == "Q":
        tail = "; list through the last argument"
        if split(k, ["in*", "status", "value", "PropVals"]) and r == "value; 0" + tail:
            m.shape, m.proxy_result = "QValue", "int32_t"
        elif split(k, ["in*", "status", "PropVals"]) and r == "status" + tail:
            m.shape, m.proxy_result = "QStatus", "int32_t"
        elif split(k, ["in*", "PropVals", "status"]) and r == "status" + tail:
            m.shape, m.proxy_result = "QListStatus", "int32_t"
        else:
            need(False, "inputs with status, value and PropVals in one of the three orders")
        m.proxy_params = ins + ["PropVals **result"]
    elif f == "R":
        if split(k, ["in*", "WordQuad", "status", "in", "StringList"]) and \
                r == "WordQuad; zeroed; list through the last argument":
            m.shape, m.proxy_result = "RQuad", "WordQuad"
            m.proxy_params = ins + ["StringList *list"]
        elif split(k, ["in*", "StringList", "status"]) and r == "status; list through the last argument":
            m.shape, m.proxy_result = "RStatus", "int32_t"
            m.proxy_params = ins + ["StringList *list"]
        elif split(k, ["in*", "StringList", "StringList", "StringList", "StringList", "status"]) and \
                r == "status; lists through the last four arguments":
            m.shape, m.proxy_result = "RStatus", "int32_t"
            m.proxy_params = ins + ["StringList *list%d" % i for i in range(1, 5)]
        else:
            need(False, "inputs with WordQuad, status and StringList, or inputs, lists, status")
    else:
        need(False, "unknown family")
    if not m.shape:
        m.shape = f


def check_table(methods):
    for iface in INTERFACES:
        slots = [m.slot for m in methods if m.interface == iface]
        lo, hi = SLOT_RANGES[iface]
        if slots != list(range(lo, hi + 1)):
            raise TableError("%s: slots must run from %d to %d in order" % (iface, lo, hi))
    order = [m.interface for m in methods]
    if order != sorted(order, key=INTERFACES.index):
        raise TableError("the interfaces must come in the order " + ", ".join(INTERFACES))
    for family, size in FAMILY_SIZES.items():
        n = sum(m.family == family for m in methods)
        if n != size:
            raise TableError("family %s has %d methods, not %d" % (family, n, size))


# ---- Writers ---------------------------------------------------------------------------------------

BANNER = "Generated by scripts/gen_server_methods.py from proxies/server_methods.txt; do not edit."


def c_param(ctype, name):
    return ctype + name if ctype.endswith("*") else "%s %s" % (ctype, name)


def server_params(m):
    return ", ".join(c_param(p.ctype, p.name) for p in m.params)


def describe(m):
    return "slot %d, family %s: %s" % (m.slot, m.family, ", ".join(
        "input" if p.kind == "in" else p.kind for p in m.params) or "none")


def write_server_methods(methods):
    out = ["/* " + BANNER]
    out += ["   The methods of IApiServer, IApiServer2 and IApiServer3 in slot order, in C++ form (classes",
            "   derived from IUnknown) and in C form (tables of function pointers). Every method returns an",
            "   HRESULT; results come back through the pointer parameters: a status (the caller may preset",
            "   it), a 32-bit value, a string, or a record that the server fills with memory from the COM",
            "   task allocator. The comment of each method gives its slot, its family and its parameters.",
            "   Included by orvane/server.h, which declares the interface types. */",
            '#include "orvane/server.h"', "",
            "#ifndef ORVANE_SERVER_METHODS_H", "#define ORVANE_SERVER_METHODS_H", "",
            "#include <stdint.h>", "",
            "/* The records the methods fill (orvane/api.h). */"]
    out += ["struct %s;" % r for r in RECORDS]
    out += ["", "#if defined(__cplusplus) && !defined(CINTERFACE)", ""]
    for iface in INTERFACES:
        out.append("struct %s : public IUnknown {" % iface)
        for m in methods:
            if m.interface == iface:
                out.append("    /* %s */" % describe(m))
                out.append("    virtual HRESULT Q_WINAPI %s(%s) = 0;" % (m.name, server_params(m)))
        out += ["};", ""]
    out += ["#else", ""]
    for iface in INTERFACES:
        out.append("typedef struct %sVtbl {" % iface)
        out.append("    HRESULT(Q_WINAPI *QueryInterface)(%s *self, REFIID iid, void **object);" % iface)
        out.append("    ULONG(Q_WINAPI *AddRef)(%s *self);" % iface)
        out.append("    ULONG(Q_WINAPI *Release)(%s *self);" % iface)
        for m in methods:
            if m.interface == iface:
                params = ", ".join(["%s *self" % iface] + [c_param(p.ctype, p.name) for p in m.params])
                out.append("    /* %s */" % describe(m))
                out.append("    HRESULT(Q_WINAPI *%s)(%s);" % (m.name, params))
        out.append("} %sVtbl;" % iface)
        out += ["struct %s { const %sVtbl *lpVtbl; };" % (iface, iface), ""]
    out.append("#if Q_ABI_CHECKS")
    for iface in INTERFACES:
        n = 3 + sum(m.interface == iface for m in methods)
        out.append('Q_STATIC_ASSERT(sizeof(%sVtbl) == %d * sizeof(void *), "%s has %d slots");'
                   % (iface, n, iface, n))
    out += ["#endif", "", "#endif", "", "#endif", ""]
    return "\n".join(out)


def result_type(m):
    """The proxy's return type followed by what separates it from the name ("int32_t ", "char *")."""
    return m.proxy_result if m.proxy_result.endswith("*") else m.proxy_result + " "


def write_proxy_decls(methods):
    out = ["/* " + BANNER,
           "   Every proxy, by interface and slot, with its family (see orvane/proxies.h). */",
           "#ifndef ORVANE_PROXY_DECLS_H", "#define ORVANE_PROXY_DECLS_H", "",
           '#include "orvane/api.h"', '#include "orvane/base.h"', "",
           "struct IUnknown;", "", "Q_EXTERN_C_BEGIN"]
    for iface in INTERFACES:
        out += ["", "/* %s */" % iface]
        for m in methods:
            if m.interface != iface:
                continue
            params = ", ".join(p.replace("IUnknown *", "struct IUnknown *") for p in m.proxy_params)
            decl = "%sQ_API %s(%s);" % (result_type(m), m.proxy, params or "void")
            out.append("%-100s /* %s */" % (decl, m.family) if len(decl) <= 100 else decl + "  /* %s */" % m.family)
    out += ["", "Q_EXTERN_C_END", "", "#endif", ""]
    return "\n".join(out)


def template_call(m):
    """The proxy's body: its family's template with the method, the interface and the arguments."""
    method = "&%s::%s" % (m.interface, m.name)
    targs = [method]
    if m.family == "B":
        targs.append(str(m.failure))
    elif m.family in "HKLMNP":
        targs.insert(0, m.proxy_result)
    args = [GLOBALS[m.interface]]
    if m.family == "J":
        args.append("text")
    elif m.family == "Q":
        args.append("result")
    elif m.shape == "RQuad":
        args.append("list")
    elif m.shape == "RStatus":
        dests = [p.split("*")[-1] for p in m.proxy_params if p.startswith("StringList")]
        args.append("{%s}" % ", ".join(dests))
    args += [p.name for p in m.inputs]
    return "ovproxy::%s<%s>(%s)" % (m.shape, ", ".join(targs), ", ".join(args))


def write_proxies(methods):
    out = ["// " + BANNER, "// Every proxy: one call of its family's template (proxies/proxies.cpp)."]
    for iface in INTERFACES:
        out += ["", "// %s" % iface]
        for m in methods:
            if m.interface != iface:
                continue
            params = ", ".join(m.proxy_params) or "void"
            ret = "" if m.proxy_result == "void" else "return "
            out.append("%sQ_API %s(%s) {" % (result_type(m), m.proxy, params))
            out.append("    %s%s;" % (ret, template_call(m)))
            out.append("}")
    out.append("")
    return "\n".join(out)


def enum_name(kind):
    return "k" + kind[0].upper() + kind[1:]


def write_method_table(methods):
    out = ["// " + BANNER,
           "// One row per method, in the table's order:",
           "//   OV_METHOD(interface 1-3, slot, family, failure value of family B, method name, proxy,",
           "//             (parameter kinds in order))",
           "// The includer defines OV_METHOD; the kinds are the enumerators of ovmethods::Param",
           "// (proxies/method_table.h)."]
    for m in methods:
        kinds = ", ".join(enum_name(input_kind(p.ctype) if p.kind == "in" else p.kind) for p in m.params)
        out.append("OV_METHOD(%d, %d, '%s', %d, %s, %s, (%s))" % (
            NUMBERS[m.interface], m.slot, m.family, m.failure, m.name, m.proxy, kinds))
    out.append("")
    return "\n".join(out)


def write_slots(methods):
    out = ["// " + BANNER,
           "// The test server's slots: each hands its parameters, in order, to TestServer::serve.",
           "// Included inside class ovtest::TestServer by testserver/server_object.h."]
    for iface in INTERFACES:
        n = NUMBERS[iface]
        out += ["", "struct %sPart : public Part<%s, %d> {" % (iface[1:], iface, n)]
        for m in methods:
            if m.interface != iface:
                continue
            words = ", ".join("Word(%s)" % p.name for p in m.params)
            out.append("    HRESULT STDMETHODCALLTYPE %s(%s) override {" % (m.name, server_params(m)))
            out.append("        return serve(%d, {%s});" % (m.slot, words))
            out.append("    }")
        out.append("};")
    out.append("")
    return "\n".join(out)


OUTPUTS = [
    ("include/orvane/server_methods.h", write_server_methods),
    ("include/orvane/proxy_decls.h", write_proxy_decls),
    ("proxies/proxies_gen.inc", write_proxies),
    ("proxies/method_table.inc", write_method_table),
    ("testserver/slots_gen.inc", write_slots),
]


def main():
    check = "--check" in sys.argv[1:]
    try:
        methods = load_table()
    except TableError as e:
        print("proxies/server_methods.txt: %s" % e, file=sys.stderr)
        return 1
    stale = []
    for rel, writer in OUTPUTS:
        path = os.path.join(ROOT, rel)
        text = writer(methods)
        if check:
            try:
                with open(path, encoding="ascii", newline="") as f:
                    if f.read() == text:
                        continue
            except OSError:
                pass
            stale.append(rel)
        else:
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(text)
    if stale:
        print("out of date with proxies/server_methods.txt (run scripts/gen_server_methods.py): "
              + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
