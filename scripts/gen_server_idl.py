#!/usr/bin/env python3
"""Writes proxystub/ovserver.idl, the marshalling description of the seven interfaces, from the sources the
runtime's own declarations come from:

    IApiServer, IApiServer2, IApiServer3   proxies/server_methods.txt (through gen_server_methods.load_table)
    IApiServerExt1-3, IApiClientSink       the C++ declarations in include/orvane/server.h
    the interface identifiers              session/server_ids.cpp

so that the interfaces COM marshals are the ones the runtime calls, slot for slot. The records they
exchange are proxystub/ovtypes.idl (checked against orvane/api.h by proxystub/layout_check.c).

    python3 scripts/gen_server_idl.py          write the file
    python3 scripts/gen_server_idl.py --check  exit 1 when the committed file differs from its output

Parameters: the status is [in, out], so that the preset the proxies give it reaches the server; the
value, strings and records are [out]; a string travels as OvTextOut, a record of one text, which is
the same word in memory (proxystub/ovtypes.idl says why). Inputs are 32-bit words passed as they are,
except those whose declared type says what they point to: a text the server reads travels as a string,
the address of a result the server fills as an [in, out] number, the registration's sink as an
interface pointer and its list with its contents. The optional interfaces' result numbers are [in, out] for the same reason as the
status; the instance handle travels as a number.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_server_methods as gsm  # noqa: E402

ROOT = gsm.ROOT
SERVER_H = os.path.join(ROOT, "include", "orvane", "server.h")
SERVER_IDS = os.path.join(ROOT, "session", "server_ids.cpp")
OUTPUT = "proxystub/ovserver.idl"

HAND_WRITTEN = ["IApiServerExt1", "IApiServerExt2", "IApiServerExt3", "IApiClientSink"]

# Inputs of the method table by declared C type.
TABLE_INPUTS = {
    "int32_t": "[in] long",
    "unsigned long": "[in] unsigned long",
    "const char *": "[in, string, unique] const char *",
    "int32_t *": "[in, out, unique] long *",
    "IUnknown *": "[in] IUnknown *",
    "struct PropVals *": "[in, unique] PropVals *",
}

# Parameters of the hand-written interfaces by declared C type.
HAND_PARAMS = {
    "int": "[in] long",
    "long": "[in] long",
    "HINSTANCE": "[in] long",
    "int *": "[in, out] long *",
    "const char *": "[in, string, unique] const char *",
    "struct ByteList *": "[out] ByteList *",
}
# Parameter names that are words of the IDL language.
IDL_WORDS = {"module": "instance"}
# Parameters whose meaning their type does not tell.
HAND_OVERRIDES = {("IApiClientSink", "GetResource", "name"): "[in] ResourceName"}


class SourceError(Exception):
    pass


def guid_text(values):
    d1, d2, d3 = values[:3]
    d4 = values[3:]
    return "%08X-%04X-%04X-%02X%02X-%s" % (d1, d2, d3, d4[0], d4[1], "".join("%02X" % b for b in d4[2:]))


def load_iids(path=SERVER_IDS):
    iids = {}
    with open(path, encoding="ascii") as f:
        text = f.read()
    for m in re.finditer(r"const IID IID_(\w+)\s*=\s*\{([^;]*)\};", text):
        values = [int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]+", m.group(2))]
        if len(values) != 11:
            raise SourceError("%s: IID_%s has %d parts" % (path, m.group(1), len(values)))
        iids[m.group(1)] = guid_text(values)
    for name in gsm.INTERFACES + HAND_WRITTEN:
        if name not in iids:
            raise SourceError("%s: no IID_%s" % (path, name))
    return iids


def split_param(text):
    """'const char *name' -> ('const char *', 'name')."""
    m = re.fullmatch(r"(.*?[\s*])(\w+)", text.strip())
    if not m:
        raise SourceError("parameter %r" % text)
    ctype = m.group(1).strip()
    if ctype.endswith("*"):
        ctype = ctype[:-1].rstrip() + " *"
    return ctype, m.group(2)


def load_hand_written(path=SERVER_H):
    """The methods of the optional interfaces and the sink from the C++ part of orvane/server.h, in
    slot order: {interface: [(name, [(ctype, pname)], slot)]}."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    cxx = text[text.index("#if defined(__cplusplus) && !defined(CINTERFACE)"):text.index("#else")]
    out = {}
    for m in re.finditer(r"struct (\w+) : public IUnknown \{(.*?)\n\};", cxx, re.S):
        methods = []
        for mm in re.finditer(r"virtual HRESULT Q_WINAPI (\w+)\(([^)]*)\) = 0;\s*/\* slot (\d+) \*/", m.group(2)):
            params = [] if mm.group(2).strip() in ("", "void") else [split_param(p) for p in mm.group(2).split(",")]
            methods.append((mm.group(1), params, int(mm.group(3))))
        out[m.group(1)] = methods
    for name in HAND_WRITTEN:
        methods = out.get(name)
        if not methods:
            raise SourceError("%s: no methods of %s" % (path, name))
        if [s for _, _, s in methods] != list(range(3, 3 + len(methods))):
            raise SourceError("%s: the slots of %s do not run from 3 in order" % (path, name))
    return out


def table_param(p):
    if p.kind == "in":
        if p.ctype not in TABLE_INPUTS:
            raise SourceError("no marshalling for an input of type %r" % p.ctype)
        decl = TABLE_INPUTS[p.ctype]
    elif p.kind == "status":
        decl = "[in, out] long *"
    elif p.kind == "value":
        decl = "[out] long *"
    elif p.kind == "string":
        decl = "[out] OvTextOut *"
    else:
        decl = "[out] %s *" % p.kind
    return decl + p.name if decl.endswith("*") else "%s %s" % (decl, p.name)


def hand_param(interface, method, ctype, name):
    decl = HAND_OVERRIDES.get((interface, method, name)) or HAND_PARAMS.get(ctype)
    if not decl:
        raise SourceError("%s::%s: no marshalling for %r" % (interface, method, ctype))
    name = IDL_WORDS.get(name, name)
    return decl + name if decl.endswith("*") else "%s %s" % (decl, name)


def interface_block(name, iid, comment, methods):
    """methods: [(comment or None, name, [declarations])]."""
    out = ["/* %s */" % comment,
           "[object, uuid(%s), pointer_default(unique)]" % iid,
           "interface %s : IUnknown {" % name]
    for note, mname, params in methods:
        if note:
            out.append("    /* %s */" % note)
        out.append("    HRESULT %s(%s);" % (mname, ", ".join(params)))
    out += ["}", ""]
    return out


BANNER = ("/* Generated by scripts/gen_server_idl.py from proxies/server_methods.txt,\n"
          "   include/orvane/server.h and session/server_ids.cpp; do not edit.")


def write_idl(methods, hand, iids):
    out = [BANNER,
           "   The seven interfaces of a session as COM marshals them between processes: the server's three",
           "   from its method table, its optional three and the client's sink as orvane/server.h declares",
           "   them. Inputs are 32-bit words passed as they are; an input that is an address in the caller's",
           "   process means nothing in the other one, except where the declaration says what it points to",
           "   (a text, a result the server fills, the registration's sink and list), which travels as such.",
           "   The status is [in, out]: its preset reaches the server. */", "",
           'import "ovtypes.idl";', ""]
    for iface in gsm.INTERFACES:
        rows = [(gsm.describe(m), m.name, [table_param(p) for p in m.params])
                for m in methods if m.interface == iface]
        out += interface_block(iface, iids[iface], "%s: the server's method table" % iface, rows)
    for iface in HAND_WRITTEN:
        rows = [("slot %d" % slot, mname, [hand_param(iface, mname, t, n) for t, n in params])
                for mname, params, slot in hand[iface]]
        what = "the client's sink, called by the server" if iface == "IApiClientSink" else "optional"
        out += interface_block(iface, iids[iface], "%s: %s" % (iface, what), rows)
    return "\n".join(out)


def main():
    check = "--check" in sys.argv[1:]
    try:
        text = write_idl(gsm.load_table(), load_hand_written(), load_iids())
    except (gsm.TableError, SourceError) as e:
        print("gen_server_idl: %s" % e, file=sys.stderr)
        return 1
    path = os.path.join(ROOT, OUTPUT)
    if check:
        try:
            with open(path, encoding="ascii", newline="") as f:
                if f.read() == text:
                    return 0
        except OSError:
            pass
        print("%s is out of date (run scripts/gen_server_idl.py)" % OUTPUT, file=sys.stderr)
        return 1
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
