// The proxies' tests against the in-process test server: a fixture that connects the session's interface
// pointers to a fresh server object, and the server's programming interface (testserver/control.h).
#ifndef OV_TESTS_PROXIES_SERVER_CONTROL_H
#define OV_TESTS_PROXIES_SERVER_CONTROL_H

#include "proxies/method_table.h"
#include "orvane/proxies.h"
#include "orvane/server.h"
#include "session/session.h"
#include "support/test_server_registration.h"
#include "testserver/control.h"

#include <gtest/gtest.h>

#include <vector>

// The test server's exports.
struct ServerControl {
    OvTestSetAnswerFn setAnswer;
    OvTestResetAnswersFn resetAnswers;
    OvTestCallCountFn callCount;
    OvTestGetCallFn getCall;
    OvTestSetRecordingFn setRecording;
    OvTestGetTaskMemoryFn getTaskMemory;
    OvTestResetTaskMemoryFn resetTaskMemory;
    OvTestIsServerBlockFn isServerBlock;

    static const ServerControl &get() {
        static const ServerControl control = bind();
        return control;
    }
    bool complete() const {
        return setAnswer && resetAnswers && callCount && getCall && setRecording && getTaskMemory &&
               resetTaskMemory && isServerBlock;
    }
    std::vector<OvTestCall> calls() const {
        std::vector<OvTestCall> out(static_cast<size_t>(callCount()));
        for (size_t i = 0; i < out.size(); ++i) getCall(static_cast<int>(i), &out[i]);
        return out;
    }
    OvTestTaskMemory taskMemory() const {
        OvTestTaskMemory m = {0, 0, 0};
        getTaskMemory(&m);
        return m;
    }

private:
    static ServerControl bind() {
        const TestServerDll &dll = TestServerDll::get();
        ServerControl c;
        c.setAnswer = reinterpret_cast<OvTestSetAnswerFn>(dll.proc("OvTestSetAnswer"));
        c.resetAnswers = reinterpret_cast<OvTestResetAnswersFn>(dll.proc("OvTestResetAnswers"));
        c.callCount = reinterpret_cast<OvTestCallCountFn>(dll.proc("OvTestCallCount"));
        c.getCall = reinterpret_cast<OvTestGetCallFn>(dll.proc("OvTestGetCall"));
        c.setRecording = reinterpret_cast<OvTestSetRecordingFn>(dll.proc("OvTestSetRecording"));
        c.getTaskMemory = reinterpret_cast<OvTestGetTaskMemoryFn>(dll.proc("OvTestGetTaskMemory"));
        c.resetTaskMemory = reinterpret_cast<OvTestResetTaskMemoryFn>(dll.proc("OvTestResetTaskMemory"));
        c.isServerBlock = reinterpret_cast<OvTestIsServerBlockFn>(dll.proc("OvTestIsServerBlock"));
        return c;
    }
};

// Connects ApiServer, ApiServer2 and ApiServer3 to a new test server; every answer starts as the server's
// first, the records and counts are cleared, and ApiErrno and KeepServerMemory start at 0.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(TestServerDll::get().registered());
        ASSERT_TRUE(control().complete());
        ApiServer = ConnectServer(nullptr, &CLSID_OvTestServer);
        ASSERT_NE(ApiServer, nullptr);
        ApiServer->QueryInterface(IID_IApiServer2, reinterpret_cast<void **>(&ApiServer2));
        ApiServer->QueryInterface(IID_IApiServer3, reinterpret_cast<void **>(&ApiServer3));
        ASSERT_NE(ApiServer2, nullptr);
        ASSERT_NE(ApiServer3, nullptr);
        control().resetAnswers();
        control().resetTaskMemory();
        control().setRecording(1);
        TestServerDll::get().clear();
        ApiErrno = 0;
        KeepServerMemory = 0;
    }
    void TearDown() override {
        KeepServerMemory = 0;
        ReleaseServerInterfaces();
        control().resetAnswers();
        EXPECT_EQ(TestServerDll::get().liveObjects(), 0);
        CoUninitialize();
    }
    static const ServerControl &control() { return ServerControl::get(); }

    // Sets an answer; fails the test when the server refuses it.
    static void answer(const OvTestAnswer &a) { ASSERT_EQ(control().setAnswer(&a), 0) << a.iface << "." << a.slot; }
};

#endif
