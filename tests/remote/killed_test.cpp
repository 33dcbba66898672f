// The server's process killed in the middle of a session (a program of its own, since it takes the
// program's server with it): the client's calls fail with ApiErrno -1, nothing crashes, and ovhost
// ends by itself with a message and exit code 2 instead of waiting for a release of its sink that
// cannot come (Wine never releases the stubs a dead process held). And the other way: ovhost's process
// killed in the middle of a session, and the local server that it started ends by itself.
#include "child_process.h"
#include "host/server_watch.h"
#include "remote_server.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool SlotWasCalled(int iface, int slot) {
    for (const OvTestCall &c : Server().calls())
        if (c.iface == iface && c.slot == slot) return true;
    return false;
}

TEST(RemoteKilled, OvhostEndsByItselfWhenTheServerIsKilled) {
    ASSERT_TRUE(Server().ready());
    // Command 6 calls IApiServer slot 7 every 100 ms until a call fails.
    ASSERT_TRUE(Server().setScenario("initialize 1\ncommand 6\n"));
    ChildProcess host;
    ASSERT_TRUE(host.start(WinPath(OVHOST_PATH), "\"" + WinPath(REMOTE_CLIENT_PATH) + "\"", Server().clsidText()));
    bool called = false;
    for (int i = 0; i < 400 && !(called = SlotWasCalled(1, 7)); ++i) Sleep(50);
    ASSERT_TRUE(called) << "the client never called";
    ASSERT_TRUE(Server().terminate(0));

    EXPECT_TRUE(host.wait(30000)) << "ovhost waited for the sink's release";
    EXPECT_EQ(host.exitCode(), 2u) << host.err();
    const std::vector<std::string> lines = host.errLines();
    const std::vector<std::string> expected = {"initialize 1", "slot7 answers: 0", "slot7 failed: -1 errno -1"};
    EXPECT_EQ(LinesWith(lines, "client: "), expected) << host.err();
    EXPECT_EQ(LinesWith(lines, "Lost connection to server (0x800706BA)").size(), 1u) << host.err();
    EXPECT_EQ(host.err().find("Unhandled"), std::string::npos) << host.err();
}

// The ovtestsrv.exe that process `parent` started (SYNCHRONIZE), once it is there; null after 20 s.
HANDLE ServerStartedBy(DWORD parent) {
    for (int i = 0; i < 400; ++i) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry;
        entry.dwSize = sizeof entry;
        DWORD found = 0;
        for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
            if (entry.th32ParentProcessID == parent && _stricmp(entry.szExeFile, "ovtestsrv.exe") == 0)
                found = entry.th32ProcessID;
        CloseHandle(snapshot);
        if (found) return OpenProcess(SYNCHRONIZE, FALSE, found);
        Sleep(50);
    }
    return nullptr;
}

TEST(RemoteKilled, TheLocalServerEndsByItselfWhenItsClientIsKilled) {
    // A class of this test's own, whose server ovhost starts: ovhost is its only client. (The program's
    // server may be gone by now; its scenario file is still the one that server processes read.)
    GUID clsid;
    ASSERT_TRUE(SUCCEEDED(CoCreateGuid(&clsid)));
    const std::string text = GuidText(clsid);
    ASSERT_EQ(RunProgram(WinPath(OVTESTSRV_EXE_PATH), "/Class " + text + " /RegServer"), 0u);
    ASSERT_TRUE(Server().setScenario("initialize 1\ncommand 6\n"));
    ChildProcess host;
    ASSERT_TRUE(host.start(WinPath(OVHOST_PATH), "\"" + WinPath(REMOTE_CLIENT_PATH) + "\"", text));
    HANDLE server = ServerStartedBy(host.processId());
    ASSERT_NE(server, nullptr) << "ovhost started no local server";
    // The session runs: the client calls slot 7 again and again.
    EXPECT_TRUE(host.waitForErr("client: slot7 answers: 0", 30000)) << host.err();

    EXPECT_FALSE(host.wait(0));  // killed
    EXPECT_EQ(WaitForSingleObject(server, 10000), WAIT_OBJECT_0) << "the local server outlived its client";
    CloseHandle(server);
    RunProgram(WinPath(OVTESTSRV_EXE_PATH), "/Class " + text + " /UnregServer");
}

// The server's process ends during one of the entry point's calls: before the registration reaches it,
// during the registration, and after it. Whether the client got registered or not, ovhost ends with the
// message and exit code 2, as for a server lost later in the session.
TEST(RemoteKilled, OvhostReportsAServerKilledDuringRegistration) {
    const struct {
        const char *what;
        int iface, slot;
    } cases[] = {
        {"IApiServerExt1.Ext1First, before the registration", 4, 3},
        {"IApiServer.RegisterClient", 1, 3},
        {"IApiServerExt2.Ext2First, after the registration", 5, 3},
    };
    for (const auto &c : cases) {
        LocalServer server;  // of its own: it goes
        ASSERT_TRUE(server.ready()) << c.what;
        ASSERT_TRUE(server.terminateDuring(c.iface, c.slot)) << c.what;
        ChildProcess host;
        ASSERT_TRUE(host.start(WinPath(OVHOST_PATH), "\"" + WinPath(REMOTE_CLIENT_PATH) + "\"", server.clsidText()));
        EXPECT_TRUE(host.wait(30000)) << c.what << ": ovhost did not end";
        EXPECT_EQ(host.exitCode(), 2u) << c.what << "\n" << host.err();
        // The code of a process that is gone: 0x800706BA, or 0x800706BE for a check on its way then.
        const std::vector<std::string> lost = LinesWith(host.errLines(), "Lost connection to server (0x");
        ASSERT_EQ(lost.size(), 1u) << c.what << "\n" << host.err();
        EXPECT_TRUE(ServerWatch::IsProcessGone(static_cast<HRESULT>(std::strtoul(lost[0].c_str(), nullptr, 16))))
            << c.what << "\n" << host.err();
        EXPECT_EQ(lost[0].size(), 9u) << lost[0];
        EXPECT_EQ(LinesWith(host.errLines(), "client: ").size(), 0u) << c.what << "\n" << host.err();
    }
}

}  // namespace
