// Every proxy of the method table in every outcome of its call: no interface, success, a non-zero status,
// a failed call and a busy server, and success while the server keeps its memory.
#include "invoke.h"
#include "records_check.h"
#include "server_control.h"
#include "table_checks.h"

#include <malloc.h>

#include <string>
#include <vector>

namespace {

using namespace ovmethods;
using namespace ovtable;

enum Scenario { kNoInterface, kSuccess, kNonZeroStatus, kFailed, kBusy, kKeepMemory };
const char *const kScenarioNames[] = {"no interface", "success", "status 5", "E_FAIL", "busy", "server keeps memory"};

struct ProxyCall : TableCall {
    Scenario s;

    ProxyCall(const Method &method, Scenario scenario) : TableCall(method), s(scenario) {}
    bool called() const { return s != kNoInterface; }
    bool succeeded() const { return s == kSuccess || s == kNonZeroStatus || s == kKeepMemory; }
    bool statusZero() const { return s == kSuccess || s == kKeepMemory || !HasStatus(m); }
};

class ProxyTable : public ProxyTest {
protected:
    void program(const ProxyCall &r) {
        const HRESULT result = r.s == kFailed ? E_FAIL : r.s == kBusy ? RPC_E_SERVERCALL_RETRYLATER : S_OK;
        const OvTestAnswer a = TableAnswer(r, result, r.succeeded(), r.s == kNonZeroStatus ? kServerStatus : 0);
        answer(a);
    }

    void execute(ProxyCall &r, int index) {
        IApiServer *held1 = ApiServer;
        IApiServer2 *held2 = ApiServer2;
        IApiServer3 *held3 = ApiServer3;
        if (r.s == kNoInterface) {
            if (r.m.iface == 1) ApiServer = nullptr;
            if (r.m.iface == 2) ApiServer2 = nullptr;
            if (r.m.iface == 3) ApiServer3 = nullptr;
        }
        KeepServerMemory = r.s == kKeepMemory;
        ApiErrno = kErrnoBefore;
        r.outcome = kInvokers[index](r.args);
        KeepServerMemory = 0;
        ApiServer = held1;
        ApiServer2 = held2;
        ApiServer3 = held3;
    }

    // The server saw one call with the inputs in order and the status as the family presets it.
    void checkCall(const ProxyCall &r) {
        const std::vector<OvTestCall> calls = control().calls();
        if (!r.called()) {
            EXPECT_TRUE(calls.empty());
            return;
        }
        ASSERT_EQ(calls.size(), 1u);
        const OvTestCall &c = calls[0];
        EXPECT_EQ(c.iface, r.m.iface);
        EXPECT_EQ(c.slot, r.m.slot);
        int inputs = 0;
        for (int i = 0; i < r.m.count(); ++i) inputs += IsInput(r.m.param(i));
        ASSERT_EQ(c.inputCount, inputs);
        for (int i = 0; i < inputs; ++i) EXPECT_EQ(c.inputs[i], r.args.inputs[i]) << "input " << i;
        EXPECT_EQ(c.hasStatus, HasStatus(r.m) ? 1 : 0);
        if (c.hasStatus) {
            EXPECT_EQ(c.statusIn, r.m.family == 'G' || r.m.family == 'J' ? 0 : -1);
        }
    }

    void checkErrno(const ProxyCall &r) {
        const int32_t expected =
            ExpectedErrno(r.m, r.s == kNoInterface || r.s == kFailed, r.s == kBusy, r.s == kNonZeroStatus);
        EXPECT_EQ(ApiErrno, expected);
    }

    // A client's copy: the sample's contents, in blocks of the client's C heap that the server never had.
    void checkCopy(Param kind, void *copy) {
        CheckCopy(kind, copy, [this](const void *b) {
            EXPECT_EQ(control().isServerBlock(b), 0) << "a server block reached the client";
        });
    }

    // The result and the destinations, by family.
    void checkResult(ProxyCall &r) {
        CheckResult(r, r.succeeded(), r.succeeded() && r.statusZero(),
                    [this](Param kind, void *copy) { checkCopy(kind, copy); });
    }

    // Every block the server handed out freed exactly once; none while the server keeps its memory.
    void checkServerMemory(const ProxyCall &r) {
        int blocks = 0;
        if (r.succeeded())
            for (Param p : Outputs(r.m))
                if (OwnsMemory(p)) blocks += OwnedBlocks(p, SampleRecord(p));
        const OvTestTaskMemory mem = control().taskMemory();
        EXPECT_EQ(mem.handedOut, blocks);
        EXPECT_EQ(mem.freed, r.s == kKeepMemory ? 0 : blocks);
        EXPECT_EQ(mem.freedTwice, 0);
    }
};

TEST_F(ProxyTable, EveryProxyInEveryOutcome) {
    for (int index = 0; index < kMethodCount; ++index) {
        const Method &m = kMethods[index];
        for (Scenario s : {kNoInterface, kSuccess, kNonZeroStatus, kFailed, kBusy, kKeepMemory}) {
            SCOPED_TRACE(std::string(kInterfaceNames[m.iface]) + "." + std::to_string(m.slot) + " family " +
                         m.family + ", " + kScenarioNames[s]);
            ProxyCall r(m, s);
            control().resetTaskMemory();
            TestServerDll::get().clear();
            program(r);
            execute(r, index);
            checkCall(r);
            checkErrno(r);
            checkResult(r);
            checkServerMemory(r);
            if (HasFailure()) return;  // one method's report is enough
        }
    }
}

}  // namespace
