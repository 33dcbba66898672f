// One call of a method of the table with numbered inputs and marked destinations, and the checks of
// its result and destinations by family: the same whether the server is in the process or in another.
#ifndef OV_TESTS_PROXIES_TABLE_CHECKS_H
#define OV_TESTS_PROXIES_TABLE_CHECKS_H

#include "invoke.h"
#include "records_check.h"
#include "testserver/control.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ovtable {

using namespace ovmethods;

inline constexpr int32_t kErrnoBefore = 12345;  // ApiErrno before each call
inline constexpr int32_t kServerStatus = 5;  // the status a server answers with that is not zero
inline char kOldText[] = "the caller's text";
inline constexpr char kMessage[] = "message text";

inline bool HasStatus(const Method &m) {
    for (int i = 0; i < m.count(); ++i)
        if (m.param(i) == kStatus) return true;
    return false;
}

inline std::vector<Param> Outputs(const Method &m) {
    std::vector<Param> out;
    for (int i = 0; i < m.count(); ++i)
        if (m.param(i) == kString || IsRecord(m.param(i))) out.push_back(m.param(i));
    return out;
}

inline int32_t ValueOf(const Method &m) { return 0x7000 + m.iface * 0x100 + m.slot; }

// Each input a word of its interface, slot and place (the text "message text", the result slot
// serverResult, an address 0); the text pointer kOldText and the lists marked, so that a destination
// the proxy must leave alone shows when it does not.
struct TableCall {
    const Method &m;
    CallArgs args;
    char *text = kOldText;
    PropVals *result = nullptr;
    StringList lists[4];
    int32_t serverResult = 0;  // what slots 159 and 160 fill
    Outcome outcome;

    explicit TableCall(const Method &method) : m(method) {
        int in = 0;
        for (int i = 0; i < m.count(); ++i) {
            const Param k = m.param(i);
            if (!IsInput(k)) continue;
            uint32_t word = static_cast<uint32_t>(m.iface << 24 | m.slot << 8 | (i + 1));
            if (k == kInText) word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kMessage));
            if (k == kInResult) word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&serverResult));
            if (k == kInAddress) word = 0;  // the registration's sink and list
            args.inputs[in++] = word;
        }
        for (StringList &l : lists) l = {0x99, reinterpret_cast<char **>(1)};
        args.text = &text;
        args.result = &result;
        args.lists = lists;
    }
    TableCall(const TableCall &) = delete;
    TableCall &operator=(const TableCall &) = delete;
};

// The server's answer to c: `result`; when writeStatus, `status` in the status and the samples in every
// output; the method's value (ValueOf) where it has one.
inline OvTestAnswer TableAnswer(const TableCall &c, HRESULT result, bool writeStatus, int32_t status) {
    OvTestAnswer a = {};
    a.iface = c.m.iface;
    a.slot = c.m.slot;
    a.result = result;
    a.writeStatus = writeStatus;
    a.status = status;
    a.writeValue = 1;
    a.value = ValueOf(c.m);
    const std::vector<Param> outputs = Outputs(c.m);
    for (size_t i = 0; i < outputs.size(); ++i) a.outputs[i] = {1, SampleSource(outputs[i])};
    return a;
}

// ApiErrno after a call of m: -1 when it failed, -88 when the server was busy, the server's status when
// it is not zero and the family reports it, else what it was before.
inline int32_t ExpectedErrno(const Method &m, bool failed, bool busy, bool nonZeroStatus) {
    if (failed) return -1;
    if (busy) return -88;
    if (nonZeroStatus && HasStatus(m) && m.family != 'G' && m.family != 'J') return kServerStatus;
    return kErrnoBefore;
}

// A client's copy: the sample's contents, in blocks of the client's C heap, each also given to
// eachBlock; then released.
template <class EachBlock> void CheckCopy(Param kind, void *copy, EachBlock eachBlock) {
    std::vector<const void *> blocks;
    EXPECT_EQ(CompareCopy(kind, copy, SampleRecord(kind), &blocks), "") << RecordName(kind);
    EXPECT_EQ(static_cast<int>(blocks.size()), OwnedBlocks(kind, SampleRecord(kind)));
    for (const void *b : blocks) {
        eachBlock(b);
        EXPECT_NE(_msize(const_cast<void *>(b)), static_cast<size_t>(-1)) << "not a block of the C heap";
    }
    ReleaseCopy(kind, copy);
}

inline void CheckEmpty(Param kind, const void *record) {
    const std::string zero(KindSize(kind), '\0');
    EXPECT_EQ(std::string(static_cast<const char *>(record), KindSize(kind)), zero) << RecordName(kind);
}

// The result and the destinations, by family. `ok`: the server answered S_OK and wrote the outputs;
// `zero`: besides, the status the proxy looks at is zero. checkCopy(kind, copy) checks a client's copy
// of the sample of `kind` and releases it.
template <class CheckCopy> void CheckResult(TableCall &c, bool ok, bool zero, CheckCopy checkCopy) {
    const Method &m = c.m;
    const Outcome &o = c.outcome;
    const std::vector<Param> outputs = Outputs(m);
    const Param out = outputs.empty() ? kIn : outputs.back();
    switch (m.family) {
    case 'A':
    case 'D': EXPECT_EQ(o.size, 0u); break;
    case 'B': EXPECT_EQ(o.as<int32_t>(), ok ? ValueOf(m) : m.failure); break;
    case 'C': EXPECT_EQ(o.as<int32_t>(), !ok ? -1 : zero ? 0 : kServerStatus); break;
    case 'E': EXPECT_EQ(o.as<int32_t>(), zero ? ValueOf(m) : 0); break;
    case 'F': EXPECT_EQ(o.as<int32_t>(), zero ? 1 : 0); break;
    case 'G': EXPECT_EQ(o.as<int32_t>(), zero ? 0 : -1); break;
    case 'H':
        if (zero) {
            EXPECT_EQ(CompareCopy(out, o.bytes, SampleRecord(out), nullptr), "");
        } else {
            CheckEmpty(out, o.bytes);
        }
        break;
    case 'J':
        EXPECT_EQ(o.as<int32_t>(), zero ? 0 : -1);
        if (ok) {
            checkCopy(kString, &c.text);
        } else {
            EXPECT_EQ(c.text, kOldText);
        }
        break;
    case 'K':
    case 'L':
    case 'M':
    case 'N':
    case 'P':
        EXPECT_EQ(o.size, KindSize(out));
        if (zero) {
            checkCopy(out, const_cast<unsigned char *>(o.bytes));
        } else {
            CheckEmpty(out, o.bytes);
        }
        break;
    case 'Q': {
        const bool value = m.param(m.count() - 1) == kPropVals && m.param(m.count() - 2) == kValue;
        if (value) {
            EXPECT_EQ(o.as<int32_t>(), zero ? ValueOf(m) : 0);
        } else {
            EXPECT_EQ(o.as<int32_t>(), !ok ? -1 : zero ? 0 : kServerStatus);
        }
        if (ok) {
            ASSERT_NE(c.result, nullptr);
            checkCopy(kPropVals, c.result);
        } else {
            EXPECT_EQ(c.result, nullptr);
        }
        break;
    }
    case 'R': {
        if (outputs[0] == kWordQuad) {
            if (zero) {
                EXPECT_EQ(CompareCopy(kWordQuad, o.bytes, SampleRecord(kWordQuad), nullptr), "");
            } else {
                CheckEmpty(kWordQuad, o.bytes);
            }
        } else {
            EXPECT_EQ(o.as<int32_t>(), !ok ? -1 : zero ? 0 : kServerStatus);
        }
        int list = 0;
        for (Param p : outputs) {
            if (p != kStringList) continue;
            StringList &l = c.lists[list++];
            if (ok) {
                checkCopy(kStringList, &l);
            } else {
                EXPECT_EQ(l.count, 0x99u);
                EXPECT_EQ(l.items, reinterpret_cast<char **>(1));
            }
        }
        break;
    }
    default: ADD_FAILURE() << "family " << m.family;
    }
}

}  // namespace ovtable

#endif
