#!/usr/bin/env python3
"""Writes everything that follows from the server's method table, proxies/server_methods.txt:

    include/orvane/server_methods.h  IApiServer, IApiServer2, IApiServer3 in C++ and C form
    include/orvane/server_ext.h      IApiServerExt1-3 and IApiClientSink, declared in full, likewise
    include/orvane/proxy_decls.h     the declaration of every proxy
    proxies/proxies_gen.inc          the definition of every proxy: one call of its family's template
    proxies/method_table.inc         the table as data for C++ code (OV_METHOD rows), for the test server,
                                     the tests and the marshalling code
    testserver/slots_gen.inc         the test server's implementation of every slot
    session/server_recording_gen.inc the recording layer's wrapper of every slot (ORVANE_RECORD)
    session/server_iids_gen.inc      the interfaces' identifiers

The build does not run this script: run it after changing the table and commit its output.

    python3 scripts/gen_server_methods.py          write the files
    python3 scripts/gen_server_methods.py --check  exit 1 when a committed file differs from its output

--table FILE reads another table, --out DIR writes (or checks) the files under DIR instead of the source
tree. Other generators (the interface definitions for marshalling) import this file and call load_table().
"""
import argparse
import os
import re
import sys
import textwrap
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "proxies", "server_methods.txt")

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


# ---- The families ----------------------------------------------------------------------------------

# Groups of records in a shape's parameters: one record of the group, which the proxy returns ({record}).
FLAT, LIST, VALUE = "a flat record", "a list", "TypedVal or PropVal"
GROUPS = {FLAT: FLAT_RECORDS, LIST: LISTS, VALUE: VALUES}


@dataclass(frozen=True)
class Shape:
    family: str
    params: Tuple[str, ...]      # the server parameters: kinds, "in*" for any number of inputs, a group
    result: str                  # the table's result column
    template: str                # the family's template in proxies/proxies.cpp
    returns: str                 # the proxy's C result
    targs: Tuple[str, ...] = ("{method}",)  # the template's arguments
    dests: Tuple[str, ...] = ()  # the proxy's destination parameters, after its inputs
    dests_first: bool = False    # ... or before them
    dests_listed: bool = False   # the destinations go to the template as one braced list
    failure: int = 0             # family B: what a failed call returns
    copies: bool = False         # the proxy hands the caller blocks of its own: the template takes the
                                 # proxy's site first (OV_HEAP_SITE(), util/heap_check.h)


RECORD_FIRST = ("{returns}", "{method}")
LIST_LAST = "; list through the last argument"

# Every shape a method of a family can take; a method's row must match one of its family's.
SHAPES = [
    Shape("A", ("in*",), "none", "A", "void"),
    Shape("B", ("in*", "value"), "value; -1", "B", "int32_t", ("{method}", "{failure}"), failure=-1),
    Shape("B", ("in*", "value"), "value; 0", "B", "int32_t", ("{method}", "{failure}")),
    Shape("C", ("in*", "status"), "status", "C", "int32_t"),
    Shape("D", ("in*", "status"), "none", "D", "void"),
    Shape("E", ("in*", "status", "value"), "value; 0", "E", "int32_t"),
    Shape("F", ("in*", "status"), "1 or 0", "F", "int32_t"),
    Shape("G", ("status", "in*"), "0 or -1", "G", "int32_t"),
    Shape("H", ("in*", "status", FLAT), "{record}; zeroed", "H", "{record}", RECORD_FIRST),
    Shape("J", ("status", "string", "in*"), "0 or -1; string through the first argument", "J", "int32_t",
          dests=("char **text",), dests_first=True, copies=True),
    Shape("K", ("in*", "status", "string"), "string; null", "K", "char *", RECORD_FIRST, copies=True),
    Shape("L", ("string",), "string; null", "L", "char *", RECORD_FIRST, copies=True),
    Shape("M", ("in*", "status", LIST), "the list; empty list", "M", "{record}", RECORD_FIRST, copies=True),
    Shape("N", ("StringList",), "the list; empty list", "N", "StringList", RECORD_FIRST, copies=True),
    Shape("P", ("in*", "status", VALUE), "{record}; zeroed", "P", "{record}", RECORD_FIRST, copies=True),
    Shape("Q", ("in*", "status", "value", "PropVals"), "value; 0" + LIST_LAST, "QValue", "int32_t",
          dests=("PropVals **result",), copies=True),
    Shape("Q", ("in*", "status", "PropVals"), "status" + LIST_LAST, "QStatus", "int32_t",
          dests=("PropVals **result",), copies=True),
    Shape("Q", ("in*", "PropVals", "status"), "status" + LIST_LAST, "QListStatus", "int32_t",
          dests=("PropVals **result",), copies=True),
    Shape("R", ("in*", "WordQuad", "status", "in", "StringList"), "WordQuad; zeroed" + LIST_LAST, "RQuad",
          "WordQuad", dests=("StringList *list",), copies=True),
    Shape("R", ("in*", "StringList", "status"), "status" + LIST_LAST, "RStatus", "int32_t",
          dests=("StringList *list",), dests_listed=True, copies=True),
    Shape("R", ("in*", "StringList", "StringList", "StringList", "StringList", "status"),
          "status; lists through the last four arguments", "RStatus", "int32_t",
          dests=tuple("StringList *list%d" % i for i in range(1, 5)), dests_listed=True, copies=True),
]


def match_shape(shape, kinds):
    """The record that `kinds` give the shape's group (None without one), or False when they do not fit."""
    rx = ""
    for p in shape.params:
        if p == "in*":
            rx += r"(?:in,)*"
        elif p in GROUPS:
            rx += "(?P<record>%s)," % "|".join(GROUPS[p])
        else:
            rx += re.escape(p) + ","
    m = re.fullmatch(rx, "".join(k + "," for k in kinds))
    return m.groupdict().get("record") if m else False


def describe_shape(shape):
    words = {"in*": "inputs", "in": "input"}
    params = ", ".join(words.get(p, p) for p in shape.params)
    return "%s; %s" % (params, shape.result.format(record="the record"))


# ---- The table -------------------------------------------------------------------------------------

@dataclass
class Param:
    kind: str              # one of KINDS
    ctype: str             # C type of the server parameter
    name: str              # parameter name in declarations


@dataclass
class Interface:
    name: str
    iid: str               # "6DE3D972-6583-46EB-B092-38BAC214B24F"
    kind: str              # "proxies", "optional" or "sink"
    number: int = 0        # kind "proxies": the digit of its proxies' names
    methods: list = field(default_factory=list)  # Method rows (proxies) or Declared rows

    @property
    def pointer(self):
        """The session's pointer to the interface."""
        return self.name[1:]


@dataclass
class Method:
    interface: str
    number: int            # the interface's number (1 to 3)
    slot: int
    family: str
    params: List[Param]    # server parameters in order
    result: str            # the table's result column
    name: str              # method name in the interface
    line: int
    shape: Optional[Shape] = None  # which of the family's shapes (set by check_family)
    proxy_result: str = ""  # C return type of the proxy
    proxy_params: List[str] = field(default_factory=list)  # C parameters of the proxy

    @property
    def inputs(self):
        return [p for p in self.params if p.kind == "in"]

    @property
    def proxy(self):
        return "Q_Api%dSlot%d" % (self.number, self.slot)

    @property
    def failure(self):
        return self.shape.failure

    def kinds(self):
        return [p.kind for p in self.params]


@dataclass
class Declared:
    """A method of an interface that the table declares in full."""
    interface: str
    slot: int
    name: str
    params: List[Tuple[str, str]]  # (C type, name) in order
    note: str
    line: int


@dataclass
class Table:
    interfaces: List[Interface]

    def of_kind(self, *kinds):
        return [i for i in self.interfaces if i.kind in kinds]

    @property
    def methods(self):
        """The family rows, in the table's order."""
        return [m for i in self.of_kind("proxies") for m in i.methods]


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


def parse_declaration(text, line):
    """'Name(type a, type b)', '(type a, ...)' or 'Name(void)': the name (or None) and the typed
    parameters [(C type, name)]."""
    m = re.fullmatch(r"(\w*)\((.*)\)", text)
    if not m:
        raise TableError("line %d: declaration %r" % (line, text))
    typed = []
    if m.group(2).strip() not in ("", "void"):
        for item in [t.strip() for t in m.group(2).split(",")]:
            dm = re.fullmatch(r"(.*?[\s*])(\w+)", item)
            if not dm:
                raise TableError("line %d: parameter %r" % (line, item))
            ctype = dm.group(1).strip()
            if ctype.endswith("*"):
                ctype = ctype[:-1].rstrip() + " *"
            typed.append((ctype, dm.group(2)))
    return (m.group(1) or None), typed


def parse_interface(cols, line):
    if len(cols) != 4:
        raise TableError("line %d: an interface line has 4 columns" % line)
    _, name, iid, kind = cols
    if not re.fullmatch(r"I\w+", name):
        raise TableError("line %d: interface name %r" % (line, name))
    m = re.fullmatch(r"\{([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\}", iid)
    if not m:
        raise TableError("line %d: IID %r (braced, upper-case hexadecimal)" % (line, iid))
    km = re.fullmatch(r"proxies (\d+)|optional|sink", kind)
    if not km:
        raise TableError("line %d: kind %r" % (line, kind))
    number = int(km.group(1)) if km.group(1) else 0
    return Interface(name, m.group(1), kind.split()[0], number)


def parse_method(iface, cols, line):
    if len(cols) not in (5, 6):
        raise TableError("line %d: %d columns" % (line, len(cols)))
    _, slot, family, params, result = cols[:5]
    kinds = parse_params(params, line)
    name, typed = None, None
    if len(cols) == 6:
        name, typed = parse_declaration(cols[5], line)
        if len(typed) != kinds.count("in"):
            raise TableError("line %d: %d typed inputs for %d inputs" % (line, len(typed), kinds.count("in")))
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
    m = Method(iface.name, iface.number, int(slot), family, plist, result, name or "Slot%s" % slot, line)
    check_family(m)
    return m


def parse_declared(iface, cols, line):
    if len(cols) not in (3, 4):
        raise TableError("line %d: a method of %s has 3 or 4 columns" % (line, iface.name))
    name, typed = parse_declaration(cols[2], line)
    if not name:
        raise TableError("line %d: a method of %s needs its name" % (line, iface.name))
    return Declared(iface.name, int(cols[1]), name, typed, cols[3] if len(cols) == 4 else "", line)


def load_table(path=TABLE):
    """The interfaces of the table in its order with their methods, each checked against the rules of its
    family; each interface's slots run from 3 in order, and the interfaces' methods come in the order of
    the interfaces."""
    interfaces = {}
    order = []
    with open(path, encoding="ascii") as f:
        for number, raw in enumerate(f, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            cols = [c.strip() for c in text.split("|")]
            if cols[0] == "interface":
                iface = parse_interface(cols, number)
                if iface.name in interfaces:
                    raise TableError("line %d: %s again" % (number, iface.name))
                interfaces[iface.name] = iface
                order.append(iface)
                continue
            iface = interfaces.get(cols[0])
            if not iface:
                raise TableError("line %d: interface %r (no interface line before)" % (number, cols[0]))
            if not re.fullmatch(r"\d+", cols[1] if len(cols) > 1 else ""):
                raise TableError("line %d: slot %r" % (number, cols[1] if len(cols) > 1 else ""))
            later = [i.name for i in order[order.index(iface) + 1:] if i.methods]
            if later:
                raise TableError("line %d: a method of %s after those of %s" % (number, iface.name, later[0]))
            slot = 3 + len(iface.methods)
            if int(cols[1]) != slot:
                raise TableError("line %d: %s slot %s where slot %d comes next"
                                 % (number, iface.name, cols[1], slot))
            if iface.kind == "proxies":
                iface.methods.append(parse_method(iface, cols, number))
            else:
                iface.methods.append(parse_declared(iface, cols, number))
    check_interfaces(order)
    return Table(order)


def check_interfaces(order):
    numbers = [i.number for i in order if i.kind == "proxies"]
    if numbers != list(range(1, len(numbers) + 1)):
        raise TableError("the proxies interfaces must be numbered 1, 2, ... in order")
    iids = [i.iid for i in order]
    for i in order:
        if not i.methods:
            raise TableError("%s has no methods" % i.name)
        if iids.count(i.iid) > 1:
            raise TableError("%s: IID %s used twice" % (i.name, i.iid))


def check_family(m):
    shapes = [s for s in SHAPES if s.family == m.family]
    if not shapes:
        raise TableError("line %d: %s %d: unknown family %s" % (m.line, m.interface, m.slot, m.family))
    for s in shapes:
        record = match_shape(s, m.kinds())
        if record is not False and m.result == s.result.format(record=record):
            ins = [c_param(p.ctype, p.name) for p in m.inputs]
            m.shape = s
            m.proxy_result = s.returns.format(record=record)
            m.proxy_params = list(s.dests) + ins if s.dests_first else ins + list(s.dests)
            return
    raise TableError("line %d: %s %d, family %s: wants %s" % (
        m.line, m.interface, m.slot, m.family, " or ".join(describe_shape(s) for s in shapes)))


# ---- Writers ---------------------------------------------------------------------------------------

BANNER = "Generated by scripts/gen_server_methods.py from proxies/server_methods.txt; do not edit."


def c_param(ctype, name):
    return ctype + name if ctype.endswith("*") else "%s %s" % (ctype, name)


def describe(m):
    return "slot %d, family %s: %s" % (m.slot, m.family, ", ".join(
        "input" if p.kind == "in" else p.kind for p in m.params) or "none")


def join_names(names):
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def comment(text, indent, wrap):
    """A comment at `indent`, wrapped at 110 columns when `wrap`."""
    if not wrap:
        return [indent + "/* %s */" % text]
    lines = textwrap.wrap(text + " */", 110 - len(indent) - 3)
    return [indent + ("/* " if n == 0 else "   ") + line for n, line in enumerate(lines)]


def write_interfaces(intro, guard, includes, records, interfaces, wrap=False):
    """A header of interfaces in C++ form and C form. interfaces: [(name, [(comment, method name,
    [(C type, parameter name)])])] in slot order; `wrap` wraps long comments."""
    out = ["/* " + BANNER] + ["   " + line for line in intro]
    out[-1] += " */"
    out += ['#include "orvane/server.h"', "", "#ifndef " + guard, "#define " + guard, ""]
    if includes:
        out += ["#include <%s>" % h for h in includes] + [""]
    out.append("/* The records the methods fill (orvane/api.h). */")
    out += ["struct %s;" % r for r in records]
    out += ["", "#if defined(__cplusplus) && !defined(CINTERFACE)", ""]
    for iface, methods in interfaces:
        out.append("struct %s : public IUnknown {" % iface)
        for note, name, params in methods:
            out += comment(note, "    ", wrap)
            cparams = ", ".join(c_param(*p) for p in params)
            out.append("    virtual HRESULT Q_WINAPI %s(%s) = 0;" % (name, cparams))
        out += ["};", ""]
    out += ["#else", ""]
    for iface, methods in interfaces:
        out.append("typedef struct %sVtbl {" % iface)
        out.append("    HRESULT(Q_WINAPI *QueryInterface)(%s *self, REFIID iid, void **object);" % iface)
        out.append("    ULONG(Q_WINAPI *AddRef)(%s *self);" % iface)
        out.append("    ULONG(Q_WINAPI *Release)(%s *self);" % iface)
        for note, name, params in methods:
            cparams = ", ".join(["%s *self" % iface] + [c_param(*p) for p in params])
            out += comment(note, "    ", wrap)
            out.append("    HRESULT(Q_WINAPI *%s)(%s);" % (name, cparams))
        out.append("} %sVtbl;" % iface)
        out += ["struct %s { const %sVtbl *lpVtbl; };" % (iface, iface), ""]
    out.append("#if Q_ABI_CHECKS")
    for iface, methods in interfaces:
        n = 3 + len(methods)
        out.append('Q_STATIC_ASSERT(sizeof(%sVtbl) == %d * sizeof(void *), "%s has %d slots");'
                   % (iface, n, iface, n))
    out += ["#endif", "", "#endif", "", "#endif", ""]
    return "\n".join(out)


def write_server_methods(table):
    names = [i.name for i in table.of_kind("proxies")]
    intro = ["The methods of %s in slot order, in C++ form (classes" % join_names(names),
             "derived from IUnknown) and in C form (tables of function pointers). Every method returns an",
             "HRESULT; results come back through the pointer parameters: a status (the caller may preset",
             "it), a 32-bit value, a string, or a record that the server fills with memory from the COM",
             "task allocator. The comment of each method gives its slot, its family and its parameters.",
             "Included by orvane/server.h, which declares the interface types."]
    interfaces = [(i.name, [(describe(m), m.name, [(p.ctype, p.name) for p in m.params]) for m in i.methods])
                  for i in table.of_kind("proxies")]
    return write_interfaces(intro, "ORVANE_SERVER_METHODS_H", ["stdint.h"], RECORDS, interfaces)


def write_server_ext(table):
    optional = [i.name for i in table.of_kind("optional")]
    sinks = [i.name for i in table.of_kind("sink")]
    intro = ["The interfaces that the method table declares in full, in slot order, in C++ form (classes",
             "derived from IUnknown) and in C form (tables of function pointers): the server's optional",
             "interfaces %s, whose arguments are 32-bit and whose" % join_names(optional),
             "`result` is a number the server leaves (0 for success), and the client's sink %s,"
             % join_names(sinks),
             "which the server calls with 32-bit values. Included by orvane/server.h, which declares the",
             "interface types."]
    declared = table.of_kind("optional", "sink")
    records = []
    for i in declared:
        for d in i.methods:
            for ctype, _ in d.params:
                rm = re.fullmatch(r"struct (\w+) \*", ctype)
                if rm and rm.group(1) not in records:
                    records.append(rm.group(1))
    interfaces = [(i.name, [("slot %d" % d.slot + (". " + d.note if d.note else ""), d.name, d.params)
                            for d in i.methods]) for i in declared]
    return write_interfaces(intro, "ORVANE_SERVER_EXT_H", [], records, interfaces, wrap=True)


def write_iids(table):
    out = ["// " + BANNER,
           "// The interfaces' identifiers. Included inside extern \"C\" by session/server_ids.cpp."]
    for i in table.interfaces:
        parts = i.iid.split("-")
        tail = parts[3] + parts[4]
        data4 = ", ".join("0x%s" % tail[k:k + 2] for k in range(0, 16, 2))
        out.append("const IID IID_%s = {0x%s, 0x%s, 0x%s, {%s}};"
                   % (i.name, parts[0], parts[1], parts[2], data4))
    out.append("")
    return "\n".join(out)


def result_type(m):
    """The proxy's return type followed by what separates it from the name ("int32_t ", "char *")."""
    return m.proxy_result if m.proxy_result.endswith("*") else m.proxy_result + " "


def write_proxy_decls(table):
    out = ["/* " + BANNER,
           "   Every proxy, by interface and slot, with its family (see orvane/proxies.h). */",
           "#ifndef ORVANE_PROXY_DECLS_H", "#define ORVANE_PROXY_DECLS_H", "",
           '#include "orvane/api.h"', '#include "orvane/base.h"', "",
           "struct IUnknown;", "", "Q_EXTERN_C_BEGIN"]
    for iface in table.of_kind("proxies"):
        out += ["", "/* %s */" % iface.name]
        for m in iface.methods:
            params = ", ".join(p.replace("IUnknown *", "struct IUnknown *") for p in m.proxy_params)
            decl = "%sQ_API %s(%s);" % (result_type(m), m.proxy, params or "void")
            out.append("%-100s /* %s */" % (decl, m.family) if len(decl) <= 100 else decl + "  /* %s */" % m.family)
    out += ["", "Q_EXTERN_C_END", "", "#endif", ""]
    return "\n".join(out)


def template_call(m, pointer):
    """The proxy's body: its family's template with the method, the interface and the arguments."""
    s = m.shape
    method = "&%s::%s" % (m.interface, m.name)
    targs = [a.format(method=method, failure=m.failure, returns=m.proxy_result) for a in s.targs]
    dests = [d.split("*")[-1] for d in s.dests]
    if s.dests_listed:
        dests = ["{%s}" % ", ".join(dests)]
    args = (["OV_HEAP_SITE()"] if s.copies else []) + [pointer] + dests + [p.name for p in m.inputs]
    return "ovproxy::%s<%s>(%s)" % (s.template, ", ".join(targs), ", ".join(args))


def write_proxies(table):
    out = ["// " + BANNER, "// Every proxy: one call of its family's template (proxies/proxies.cpp)."]
    for iface in table.of_kind("proxies"):
        out += ["", "// %s" % iface.name]
        for m in iface.methods:
            params = ", ".join(m.proxy_params) or "void"
            ret = "" if m.proxy_result == "void" else "return "
            out.append("%sQ_API %s(%s) {" % (result_type(m), m.proxy, params))
            out.append("    %s%s;" % (ret, template_call(m, iface.pointer)))
            out.append("}")
    out.append("")
    return "\n".join(out)


def enum_name(kind):
    return "k" + kind[0].upper() + kind[1:]


def write_method_table(table):
    out = ["// " + BANNER,
           "// One row per method, in the table's order:",
           "//   OV_METHOD(interface 1-3, slot, family, failure value of family B, method name, proxy,",
           "//             (parameter kinds in order))",
           "// The includer defines OV_METHOD; the kinds are the enumerators of ovmethods::Param",
           "// (proxies/method_table.h)."]
    for m in table.methods:
        kinds = ", ".join(enum_name(input_kind(p.ctype) if p.kind == "in" else p.kind) for p in m.params)
        out.append("OV_METHOD(%d, %d, '%s', %d, %s, %s, (%s))" % (
            m.number, m.slot, m.family, m.failure, m.name, m.proxy, kinds))
    out.append("")
    return "\n".join(out)


def write_slots(table):
    out = ["// " + BANNER,
           "// The test server's slots: each hands its parameters, in order, to TestServer::serve.",
           "// Included inside class ovtest::TestServer by testserver/server_object.h."]
    for iface in table.of_kind("proxies"):
        out += ["", "struct %sPart : public Part<%s, %d> {" % (iface.pointer, iface.name, iface.number)]
        for m in iface.methods:
            words = ", ".join("Word(%s)" % p.name for p in m.params)
            params = ", ".join(c_param(p.ctype, p.name) for p in m.params)
            out.append("    HRESULT STDMETHODCALLTYPE %s(%s) override {" % (m.name, params))
            out.append("        return serve(%d, {%s});" % (m.slot, words))
            out.append("    }")
        out.append("};")
    out.append("")
    return "\n".join(out)


def write_recording(table):
    out = ["// " + BANNER,
           "// The recording layer (ORVANE_RECORD): each slot calls the server's own, then hands the result",
           "// and its parameters, as words in order, to Recording::done. Included by",
           "// session/server_recording.cpp."]
    for iface in table.of_kind("proxies"):
        out += ["", "struct %sRecording : public Recording<%s, %d> {" % (iface.pointer, iface.name, iface.number),
                "    using Recording::Recording;"]
        for m in iface.methods:
            names = ", ".join(p.name for p in m.params)
            words = ", ".join("Word(%s)" % p.name for p in m.params)
            params = ", ".join(c_param(p.ctype, p.name) for p in m.params)
            out.append("    HRESULT STDMETHODCALLTYPE %s(%s) override {" % (m.name, params))
            out.append("        return done(%d, server_->%s(%s), {%s});" % (m.slot, m.name, names, words))
            out.append("    }")
        out.append("};")
    out += ["", "// Puts a recording wrapper in place of each server interface the session holds.",
            "inline void WrapSessionServers() {"]
    for iface in table.of_kind("proxies"):
        out.append("    wrap<%sRecording>(%s);" % (iface.pointer, iface.pointer))
    out += ["}", ""]
    return "\n".join(out)


OUTPUTS = [
    ("include/orvane/server_methods.h", write_server_methods),
    ("include/orvane/server_ext.h", write_server_ext),
    ("include/orvane/proxy_decls.h", write_proxy_decls),
    ("proxies/proxies_gen.inc", write_proxies),
    ("proxies/method_table.inc", write_method_table),
    ("testserver/slots_gen.inc", write_slots),
    ("session/server_recording_gen.inc", write_recording),
    ("session/server_iids_gen.inc", write_iids),
]


def arguments(description):
    """The command line every generator of the table takes."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--check", action="store_true", help="exit 1 when a file differs from its output")
    parser.add_argument("--table", default=TABLE, help="the method table (default: the source tree's)")
    parser.add_argument("--out", default=ROOT, help="the tree the files are in (default: the source tree)")
    return parser.parse_args()


def emit(out_root, outputs, check):
    """Writes each (path under out_root, text), or with `check` lists those whose file differs."""
    stale = []
    for rel, text in outputs:
        path = os.path.join(out_root, rel)
        if check:
            try:
                with open(path, encoding="ascii", newline="") as f:
                    if f.read() == text:
                        continue
            except OSError:
                pass
            stale.append(rel)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(text)
    return stale


def main():
    args = arguments("Writes the declarations, proxies and slots that follow from the method table.")
    try:
        table = load_table(args.table)
    except TableError as e:
        print("%s: %s" % (args.table, e), file=sys.stderr)
        return 1
    stale = emit(args.out, [(rel, writer(table)) for rel, writer in OUTPUTS], args.check)
    if stale:
        print("out of date with %s (run scripts/gen_server_methods.py): %s" % (args.table, ", ".join(stale)),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
