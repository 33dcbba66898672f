// Client modules built from libovclient.a: each exports the entry point under its decorated name, runs
// a session of its own runtime copy, and keeps the defaults of the callbacks it does not define.
#include "build_path.h"
#include "seam_server.h"

#include "orvane/client.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Module {
    HMODULE handle = nullptr;
    // Stays null when the library does not load as well as when it lacks the export, so a test
    // checks it before the call. The library is not unloaded, which keeps the pointer valid.
    QClientEntryFn entry = nullptr;
};

Module load(const char *path) {
    Module m;
    m.handle = LoadLibraryA(BuildPath(path).c_str());
    // The stdcall spelling: an underscore, the name, and the 16 bytes of its four arguments.
    if (m.handle) m.entry = reinterpret_cast<QClientEntryFn>(
            reinterpret_cast<void *>(GetProcAddress(m.handle, "_Q_ApiClientInit@16")));
    return m;
}

// The sink the module registered, as IApiClientSink.
IApiClientSink *sinkOf(SeamServer &server) {
    void *sink = nullptr;
    // The caller owns the reference that QueryInterface adds. It has to go before releaseSink, or
    // the sink would outlive the server's hold and the session would not end.
    if (!server.sink() || FAILED(server.sink()->QueryInterface(IID_IApiClientSink, &sink))) return nullptr;
    return static_cast<IApiClientSink *>(sink);
}

TEST(ClientModuleTest, ExportsOnlyTheDecoratedEntryPoint) {
    const Module m = load(CLIENT_MINIMAL_PATH);
    ASSERT_NE(m.handle, nullptr);
    EXPECT_NE(m.entry, nullptr);
    EXPECT_EQ(GetProcAddress(m.handle, "Q_ApiClientInit@16"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle, "Q_ApiClientInit"), nullptr);
}

TEST(ClientModuleTest, RunsASessionOfItsOwnRuntime) {
    const Module m = load(CLIENT_MINIMAL_PATH);
    ASSERT_NE(m.entry, nullptr);
    SeamServer server({});
    CountedObject lifetime;
    ASSERT_EQ(m.entry(m.handle, server.unknown(), &lifetime, nullptr), 0);
    EXPECT_EQ(server.info.size(), 10u) << "the module's own version resource";
    // One reference is the test's and one the session's, so the count falls back to 1 when the
    // session ends.
    EXPECT_EQ(lifetime.refs, 2);

    IApiClientSink *sink = sinkOf(server);
    ASSERT_NE(sink, nullptr);
    // The defaults take every call and do nothing.
    EXPECT_EQ(sink->Initialize(1), S_OK);
    EXPECT_EQ(sink->Command(2), S_OK);
    EXPECT_EQ(sink->Message(3, 4, 5), S_OK);
    EXPECT_EQ(sink->DialogEvent(6, 7, 8), S_OK);
    EXPECT_EQ(sink->Notify(9, 10, "text", 11), S_OK);
    // The literal is split after \x1E because b is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(sink->Notify(75, 10, "a\x1E" "b", 11), S_OK);
    // Its resources are the module's: type 0 is the module's file name.
    ByteList name = {0, nullptr};
    ASSERT_EQ(sink->GetResource(0, nullptr, &name), S_OK);
    char expected[MAX_PATH];
    const DWORD length = GetModuleFileNameA(m.handle, expected, MAX_PATH);
    // The length returned leaves out the terminating null, while the resource's bytes include it,
    // hence length + 1.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name.items), name.count), std::string(expected, length + 1));
    CoTaskMemFree(name.items);
    sink->Release();

    server.releaseSink();
    EXPECT_EQ(lifetime.refs, 1) << "the module's session ended with its sink";
    EXPECT_EQ(server.refs(), 1);
}

TEST(ClientModuleTest, DefinedCallbacksReplaceTheirDefaultsOnly) {
    const Module m = load(CLIENT_CALLBACKS_PATH);
    ASSERT_NE(m.entry, nullptr);
    typedef const char *(__cdecl * LogFn)(void);
    const LogFn log = reinterpret_cast<LogFn>(reinterpret_cast<void *>(GetProcAddress(m.handle, "ClientLog")));
    ASSERT_NE(log, nullptr);
    SeamServer server({});
    ASSERT_EQ(m.entry(m.handle, server.unknown(), nullptr, nullptr), 0);
    EXPECT_EQ(server.info.size(), 0u) << "a module without a version resource sends an empty list";

    IApiClientSink *sink = sinkOf(server);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->Initialize(1), S_OK);
    EXPECT_EQ(sink->Command(2), S_OK);
    EXPECT_EQ(sink->Message(3, 4, 5), S_OK);
    EXPECT_EQ(sink->DialogEvent(6, 7, 8), S_OK);
    EXPECT_EQ(sink->Notify(9, 10, "text", 11), S_OK);
    EXPECT_EQ(sink->Notify(75, 12, "a\x1E" "b\x1E" "c\x1E" "d\x1E" "e\x1E" "f\x1E" "g", 13), S_OK);
    sink->Release();
    // Initialize, Message and DialogEvent leave no trace, since this module does not define their
    // callbacks. Of the fields a to g the log shows the first three, and +1 is further.count.
    EXPECT_STREQ(log(), "command 2;notify 9 10 text 11;notify 75 12 [a|b|c] +1 13;");
    server.releaseSink();
    EXPECT_EQ(server.refs(), 1);
}

}  // namespace
