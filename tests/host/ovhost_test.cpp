// ovhost.exe run as a child process against the test server, with its standard error captured.
#include "orvane/server.h"
#include "support/test_server_registration.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// directoryOf() looks for backslashes, so the paths are put into Windows form before anything uses
// them.
const std::string kHost = WindowsPath(OVHOST_PATH);
const std::string kReturn = WindowsPath(CLIENT_RETURN_PATH);
const std::string kKeep = WindowsPath(CLIENT_KEEP_PATH);
const std::string kArgs = WindowsPath(CLIENT_ARGS_PATH);
const std::string kNoEntry = WindowsPath(CLIENT_NOENTRY_PATH);

// The result has no trailing backslash, so callers add one. A path without any backslash comes
// back whole.
std::string directoryOf(const std::string &path) { return path.substr(0, path.find_last_of('\\')); }

// The defaults are what a caller gets when the pipe or the process could not be created, so tests
// assert finished before they look at the rest.
struct HostRun {
    DWORD exit_code = 0xFFFFFFFF;
    bool finished = false;
    std::string err;
    std::vector<std::string> log;  // what the test server recorded
    int breakpoints = 0;           // seen as the child's debugger
};

// Runs the child as its debugger until it exits, counting breakpoints and letting it go on after each.
bool debugUntilExit(HostRun &run) {
    for (;;) {
        DEBUG_EVENT event;
        // The limit is 60 seconds for each event, not for the whole run. On false the child is
        // still being debugged, and the caller has to detach.
        if (!WaitForDebugEvent(&event, 60000)) return false;
        // DBG_CONTINUE marks an exception as handled, which lets the child go on past a
        // breakpoint. Other exceptions are passed back as not handled, so that the child's own
        // handlers get their turn.
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT)
                ++run.breakpoints;
            else
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debugger owns the file handle that comes with this event and with each DLL load,
            // and would leak one per module if it did not close them.
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            break;
        default:
            break;
        }
        const bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        // The exit event must be continued as well before returning, or the child could not finish
        // and the wait in runHost() would run out.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (exited) return true;
    }
}

// Environment variables the runs control; every other variable is inherited.
const char *const kControlled[] = {"OVGUID", "OVTESTSRV_LOG", "OVTESTSRV_REFUSE"};

// Builds the block CreateProcess expects: name=value strings, each ended by a null, with one more
// null after the last. The controlled variables are dropped from the inherited ones first, so a
// row that leaves out OVGUID really runs without it, even if the caller's environment has it.
std::string environmentBlock(const std::map<std::string, std::string> &set) {
    std::string block;
    LPCH strings = GetEnvironmentStringsA();
    // The system's block has the same layout, so each step skips one string and its null, and an
    // empty string ends the walk.
    for (const char *p = strings; *p; p += std::strlen(p) + 1) {
        std::string entry(p);
        bool controlled = false;
        for (const char *name : kControlled) {
            // The equals sign keeps a longer name such as OVGUIDX from matching. Case is ignored
            // because Windows ignores it in variable names.
            const std::string prefix = std::string(name) + "=";
            if (_strnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0) controlled = true;
        }
        if (!controlled) block += entry + '\0';
    }
    FreeEnvironmentStringsA(strings);
    for (const auto &kv : set) block += kv.first + "=" + kv.second + '\0';
    block += '\0';
    return block;
}

// Runs ovhost with the text after the program name and returns its exit code, stderr and the record.
HostRun runHost(const std::string &args, std::map<std::string, std::string> env = {}, bool debug = false) {
    HostRun run;
    // The record has one fixed name beside the host, so two runs must not overlap. It is deleted
    // first, so that a run which never reaches the server shows an empty log and not the previous
    // one.
    const std::string log_path = directoryOf(kHost) + "\\ovhost_test_record.txt";
    DeleteFileA(log_path.c_str());
    env["OVTESTSRV_LOG"] = log_path;

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    // The pipe is read only after the child has ended, so all it writes to stderr has to fit in
    // this 65536-byte buffer. With more, the child could block on its write until the wait ran
    // out.
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) return run;
    // The pipe was created with both ends inheritable, but the child needs only the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
    HANDLE null_out = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  0, nullptr);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_in;
    startup.hStdOutput = null_out;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process = {};
    // No blank is added after the quoted name, so args must bring its own: " -x" gives the quoted
    // path, a blank and -x.
    std::string command = "\"" + kHost + "\"" + args;
    std::string block = environmentBlock(env);
    // CreateProcessA takes the command line as a non-const pointer, so it gets a writable copy
    // with its own terminator.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    // Handle inheritance has to be on for the three standard handles to reach the child. The debug
    // flag leaves out processes that the child itself starts.
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        debug ? DEBUG_ONLY_THIS_PROCESS : 0, &block[0], nullptr,
                                        &startup, &process);
    // The child has its own copies by now, and these are closed whether or not it started.
    CloseHandle(write_end);
    CloseHandle(null_in);
    CloseHandle(null_out);
    if (started) {
        // Detaching lets the child run on by itself, so it gets up to 60 more seconds in the wait
        // below before it is ended by force.
        if (debug && !debugUntilExit(run)) DebugActiveProcessStop(process.dwProcessId);
        run.finished = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
        // finished stays false after a forced end, and the exit code then says nothing about the
        // host.
        if (!run.finished) TerminateProcess(process.hProcess, 99);
        GetExitCodeProcess(process.hProcess, &run.exit_code);
        // Read only what is there: processes that Wine starts on the child's behalf may inherit the
        // write end and keep the pipe open after the child has gone.
        char buffer[4096];
        DWORD available = 0, got = 0;
        while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available &&
               ReadFile(read_end, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) &&
               got)
            run.err.append(buffer, got);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read_end);

    // If the server wrote no record, the file cannot be opened and the log stays empty, which
    // StartUpFailures relies on.
    std::ifstream log(log_path);
    for (std::string event; std::getline(log, event);) run.log.push_back(event);
    return run;
}

// Whole lines are compared, so an event with the right beginning but another GUID does not count.
bool contains(const std::vector<std::string> &events, const std::string &event) {
    for (const std::string &e : events)
        if (e == event) return true;
    return false;
}

class OvhostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(TestServerDll::get().registered()); }
};

// " " + a quoted path, so that paths with drive letters and backslashes pass as one token.
std::string q(const std::string &path) { return " \"" + path + "\""; }

TEST_F(OvhostTest, StartUpFailures) {
    struct Case {
        std::string args;
        std::string err;
    };
    const std::string long_name(2000, 'z');
    // The pipe is read as raw bytes, so the expected texts end in \r\n. Since q() begins with a
    // blank, " -" + q(...) is a lone dash with an empty option name. The closing quote ends the
    // client name, so an x right behind it counts as an extra argument. The 2000-character names
    // come back cut to 1023 characters.
    const Case cases[] = {
        {"", "No client specified\r\n"},
        {" \t ", "No client specified\r\n"},
        {" -remote", "No client specified\r\n"},
        {" /r machine", "No client specified\r\n"},
        {" \"\"", "No client specified\r\n"},
        {" -verbose \"\"", "No client specified\r\n"},
        {" -x" + q(kReturn), "Unknown option: x\r\n"},
        {" -" + q(kReturn), "Unknown option: \r\n"},
        {" /Verbosity" + q(kReturn), "Unknown option: Verbosity\r\n"},
        {q(kReturn) + " extra", "What's this: extra\r\n"},
        {q(kReturn) + " -verbose", "What's this: -verbose\r\n"},
        {q(kReturn) + "x", "What's this: x\r\n"},
        {q(kReturn) + " " + long_name, "What's this: " + std::string(1023, 'z') + "\r\n"},
        {" no-such-client.dll", "Cannot load client \"no-such-client.dll\"\r\n"},
        {" " + long_name, "Cannot load client \"" + std::string(1023, 'z') + "\"\r\n"},
        {q(kNoEntry), "Can't find plugin entrypoint\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.substr(0, 60));
        const HostRun run = runHost(c.args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 1u);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(run.log.empty());  // the server was never reached
    }
}

TEST_F(OvhostTest, ClientThatReturnsAtOnceEndsWithZero) {
    // A repeated flag is accepted, and verbose adds nothing to stderr in a run that succeeds.
    const std::string flags[] = {"", " -verbose", " /VERBOSE", " -Verbose -verbose"};
    for (const std::string &f : flags) {
        SCOPED_TRACE(f);
        const HostRun run = runHost(f + q(kReturn));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 0u);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(contains(run.log, "DllGetClassObject " + GuidText(DEFAULT_CLSID)));
        EXPECT_TRUE(contains(run.log, "CreateInstance " + GuidText(IID_IApiServer)));
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // recorded.
        ASSERT_FALSE(run.log.empty());
        EXPECT_EQ(run.log.back(), "server destroyed");  // the host let go of the server
    }
}

TEST_F(OvhostTest, ServerClassFromOvguid) {
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        const CLSID *expected;
    };
    // A value that is empty, cut short or without braces falls back to DEFAULT_CLSID with no
    // message and exit code 0. The last row names another class, which proves that the variable is
    // read at all.
    const Case cases[] = {
        {"absent", {}, &DEFAULT_CLSID},
        {"empty", {{"OVGUID", ""}}, &DEFAULT_CLSID},
        {"malformed", {{"OVGUID", "{2698C9DA-E331-4B33-9790"}}, &DEFAULT_CLSID},
        {"not braced", {{"OVGUID", "2698C9DA-E331-4B33-9790-B64901FB68BF"}}, &DEFAULT_CLSID},
        {"valid", {{"OVGUID", GuidText(CLSID_OvTestServer)}}, &CLSID_OvTestServer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun run = runHost(q(kReturn), c.env);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 0u);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(contains(run.log, "DllGetClassObject " + GuidText(*c.expected)));
    }
}

TEST_F(OvhostTest, NoServerObject) {
    struct Case {
        const char *what;
        std::string options;
        std::map<std::string, std::string> env;
    };
    const Case cases[] = {
        {"class not registered", "", {{"OVGUID", "{0BADF00D-1234-5678-9ABC-DEF012345678}"}}},
        {"server without IApiServer", "", {{"OVTESTSRV_REFUSE", "IApiServer"}}},
        // The machine name reaches the connection: one too long for its buffer gets no server.
        {"machine name too long", " -r " + std::string(600, 'm'), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // This client reports both when it is loaded and when its entry point is called, so its
        // output shows how far the host got. The one that returns at once would print nothing in
        // either case.
        const HostRun run = runHost(c.options + q(kArgs), c.env);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 1u);
        // Loaded first, then the connection failed; the entry point was never called.
        EXPECT_EQ(run.err, "filter before load\r\nCan't access server\r\n");
    }
}

TEST_F(OvhostTest, EntryPointReceivesItsFourArguments) {
    const HostRun run = runHost(q(kArgs));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    // The first line comes from the client's DllMain and the others from its entry point, in the
    // order of its checks. The last one is the result of RegisterClient, printed only if the
    // server check passed.
    EXPECT_EQ(run.err, "filter before load\r\nmodule ok\r\nserver ok\r\nlifetime ok\r\ninfo null\r\nfilter ok\r\n"
              "register 0x0\r\n");
    // The server's own record shows that the call arrived there with a null sink, which the zero
    // result alone would not prove.
    EXPECT_TRUE(contains(run.log, "IApiServer.3 sink=null version=0x6000000 info=null"));
}

TEST_F(OvhostTest, NamedRemoteMachine) {
    // Wine makes the object locally whatever machine is named; the run shows the named path works end
    // to end and that -r takes the next token whatever it begins with.
    const std::string cases[] = {" /R build-host" + q(kArgs), " -remote \"far away\"" + q(kArgs),
                                 " -r -break" + q(kArgs), " -rem one -REM two" + q(kArgs)};
    for (const std::string &args : cases) {
        SCOPED_TRACE(args.substr(0, 30));
        const HostRun run = runHost(args);
        ASSERT_TRUE(run.finished);
        // No debugger is attached here, so a clean exit in the -r -break row also means that
        // -break was taken as a machine name and did not raise a breakpoint.
        EXPECT_EQ(run.exit_code, 0u);
        EXPECT_EQ(run.err, "filter before load\r\nmodule ok\r\nserver ok\r\nlifetime ok\r\ninfo null\r\nfilter ok\r\n"
              "register 0x0\r\n");
        EXPECT_TRUE(contains(run.log, "DllGetClassObject " + GuidText(DEFAULT_CLSID)));
    }
}

TEST_F(OvhostTest, BreakFlagStopsInTheDebuggerAfterParsing) {
    // The loader's own breakpoints are the baseline; -break adds exactly one.
    const HostRun plain = runHost(q(kReturn), {}, true);
    // Every row below is measured against this count, so a baseline run that was cut short would
    // spoil them all.
    ASSERT_TRUE(plain.finished);
    EXPECT_EQ(plain.exit_code, 0u);
    struct Case {
        std::string args;
        int extra;
        DWORD exit_code;
        std::string err;
    };
    // The rows fix the moment of the break: after the whole line has been parsed and before the
    // client is loaded. A missing client therefore still gives one extra breakpoint, while an
    // unknown option gives none. After -r or after the client name, -break is not read as a flag.
    const Case cases[] = {
        {" -break" + q(kReturn), 1, 0, ""},
        {" /BREAK -verbose" + q(kReturn), 1, 0, ""},
        {" -break no-such-client.dll", 1, 1, "Cannot load client \"no-such-client.dll\"\r\n"},
        {" -break -x" + q(kReturn), 0, 1, "Unknown option: x\r\n"},  // parsing failed first
        {" -r -break" + q(kReturn), 0, 0, ""},
        {q(kReturn) + " -break", 0, 1, "What's this: -break\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.substr(0, 30));
        const HostRun run = runHost(c.args, {}, true);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.breakpoints, plain.breakpoints + c.extra);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.err, c.err);
    }
}

// The client's timer fires about 100 ms after its entry point has returned, and its callback needs
// a message loop in the host. Seeing released shows that the host kept dispatching, and the zero
// exit code that it ended by itself once the reference was gone.
TEST_F(OvhostTest, ClientThatKeepsTheLifetimeRunsUntilItLetsGo) {
    const HostRun run = runHost(q(kKeep));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.err, "kept\r\nreleased\r\n");
}

TEST_F(OvhostTest, QuotedClientNameWithABlank) {
    const std::string copy = directoryOf(kReturn) + "\\client with blank.dll";
    // FALSE allows overwriting, because the copy stays on disk and may be there from an earlier
    // run.
    ASSERT_TRUE(CopyFileA(kReturn.c_str(), copy.c_str(), FALSE));
    HostRun run = runHost(q(copy));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.err, "");

    // Without quotes the name ends at its first blank, so the client becomes the path up to
    // client, and with is reported as the extra argument. This holds only while the directory's
    // own path has no blank; otherwise another word would be reported.
    run = runHost(" " + copy);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err, "What's this: with\r\n");
}

}  // namespace
