// Registration: the entry point against servers of the tests' own, and the client-information list read
// from modules with and without a version resource. This program's Initialize callback prints, so that a
// server calling the sink while the client registers shows what reaches it.
#include "build_path.h"
#include "seam_server.h"

#include "session/client_session.h"
#include "session/session.h"

#include "orvane/client.h"
#include "orvane/format.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each Initialize callback with what it found of the state the entry point sets up after its calls to
// the server: MessageHook, the module handle of the utility runtime, the lifetime reference.
std::vector<std::string> initialized;

}  // namespace

extern "C" void Q_API ClientOnInitialize(int code) {
    initialized.push_back("initialize " + std::to_string(code) + ": hook " + (MessageHook ? "set" : "none") +
                          ", module " + (UtilClientModule ? "set" : "none") + ", lifetime " +
                          (SessionLifetime ? "held" : "none"));
    Q_Print(nullptr, "printed\n");
    Q_MessageOut("reported");
}

namespace {

typedef std::vector<std::pair<int, std::string>> Info;

const Info kFullInfo = {
    {2, "Full Client"}, {3, "Filter"}, {4, "A client with every key"}, {5, "Orvane Studio"}, {6, "Import"},
    {7, "OVF1"}, {8, "Orvane Test Vendor"}, {9, ".ovf"}, {10, "text/plain"}, {11, "text/ovf"},
};

// The test modules, loaded once.
HMODULE module(const char *path) {
    HMODULE m = LoadLibraryA(BuildPath(path).c_str());
    EXPECT_NE(m, nullptr) << path;
    return m;
}
// Loaded on first use, so a case table can hold plain function pointers and a library that does
// not load fails the test that asks for it first.
HMODULE infoFull() { static HMODULE m = module(INFO_FULL_PATH); return m; }
HMODULE infoName() { static HMODULE m = module(INFO_NAME_PATH); return m; }
HMODULE infoOther() { static HMODULE m = module(INFO_OTHER_PATH); return m; }
HMODULE infoLarge() { static HMODULE m = module(INFO_LARGE_PATH); return m; }
HMODULE infoNone() { static HMODULE m = module(INFO_NONE_PATH); return m; }

Info entries(const PropVals &list) {
    Info out;
    for (uint32_t i = 0; i < list.count; ++i)
        out.emplace_back(list.items[i].num, list.items[i].value.type == 3 ? list.items[i].value.value.text : "?");
    return out;
}

// The result tells whether the module has a version resource, not whether a text was found: with
// other tables only it is 1 and the list stays empty.
TEST(ReadClientInfoTest, ReadsTheUsEnglishUnicodeTableOnly) {
    static const struct {
        const char *name;
        HMODULE (*module)();
        int result;
        Info expected;
    } cases[] = {
        {"every key, in table order", &infoFull, 1, kFullInfo},
        {"only ClientName", &infoName, 1, {{2, "Only A Name"}}},
        {"other tables only", &infoOther, 1, {}},
        {"no version resource", &infoNone, 0, {}},
        {"larger than 4096 bytes", &infoLarge, 1,
         {{2, "Large Client"}, {4, std::string(3000, 'x')}, {11, "after the long texts"}}},
    };
    for (const auto &c : cases) {
        PropVals list = {0, nullptr};
        EXPECT_EQ(ReadClientInfo(c.module(), &list), c.result) << c.name;
        EXPECT_EQ(entries(list), c.expected) << c.name;
        FreePropVals(&list);
    }
}

TEST(ReadClientInfoTest, ReplacesEntriesOfTheSameNumberAndKeepsOthers) {
    PropVals list = {0, nullptr};
    // 50 is none of the numbers that a module's keys give (2 to 11), so the read has to leave it
    // alone.
    SetPropString(&list, 50, "kept");
    SetPropString(&list, 2, "replaced");
    ASSERT_EQ(ReadClientInfo(infoName(), &list), 1);
    EXPECT_EQ(entries(list), (Info{{50, "kept"}, {2, "Only A Name"}}));
    FreePropVals(&list);
}

// Puts the session back as a fresh process has it.
void resetSession() {
    ApiShutdown();
    SessionDone = false;
    KeepServerMemory = 0;
    MessageHook = nullptr;
    ClientModule = nullptr;
    UtilClientModule = nullptr;
    CreateClientSink = &CreateClientSinkDefault;
    initialized.clear();
}

struct EntryCase {
    const char *name;
    SeamServer::Options options;
    bool null_server;
    HMODULE (*module)();  // null: a null module handle
    bool caller_list;
    int result;
    std::vector<std::string> calls;
    int keep_memory;
    enum InfoSent { kNone, kNull, kCallers, kRead } info_sent;
    Info info;
    bool registered_and_held;  // the session runs on after the entry point
    // What the Initialize callback saw when the server called the sink during the entry point
    // (SeamServer::Options::callsSink): nothing the client printed then reached the server.
    std::vector<std::string> initialized;
};

// Compared whole and in order. The server adds "refused" to an interface it does not offer, so
// this fits a server that offers all six.
const std::vector<std::string> kAllQueries = {
    "QueryInterface IApiServer", "QueryInterface IApiServer2", "QueryInterface IApiServer3",
    "QueryInterface IApiServerExt1", "QueryInterface IApiServerExt2", "QueryInterface IApiServerExt3"};

std::vector<std::string> queriesThen(std::vector<std::string> rest) {
    std::vector<std::string> out = kAllQueries;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

SeamServer::Options offering(unsigned offered) {
    SeamServer::Options o;
    o.offered = offered;
    return o;
}
SeamServer::Options ext1Answers(HRESULT hr) {
    SeamServer::Options o;
    o.ext1First = hr;
    return o;
}
SeamServer::Options keepsNoSink() {
    SeamServer::Options o;
    o.holdSink = false;
    return o;
}
SeamServer::Options callingSink(unsigned offered) {
    SeamServer::Options o;
    o.offered = offered;
    o.callsSink = true;
    return o;
}

// Initialize as the client saw it inside registration (code 1) and inside IApiServerExt2 slot 3 (code 2):
// nothing of what follows the entry point's calls to the server is there yet.
const char kInRegistration[] = "initialize 1: hook none, module none, lifetime none";
const char kInExt2First[] = "initialize 2: hook none, module none, lifetime none";

TEST(EntryPointTest, RegistersAsTheServerAnswers) {
    const std::vector<std::string> registered = queriesThen({"IApiServerExt1.3 1", "IApiServer.3", "IApiServerExt2.3"});
    const EntryCase cases[] = {
        {"null server", {}, true, &infoFull, false, -1, {}, 0, EntryCase::kNone, {}, false, {}},
        {"no IApiServer", offering(kOfferAll & ~kOfferApi), false, &infoFull, false, -1,
         {"QueryInterface IApiServer refused", "QueryInterface IApiServer2", "QueryInterface IApiServer3"}, 0,
         EntryCase::kNone, {}, false, {}},
        {"Ext1 answers S_OK: the server keeps its memory", ext1Answers(S_OK), false, &infoFull, false, 0, registered,
         1, EntryCase::kRead, kFullInfo, true, {}},
        {"Ext1 answers S_FALSE", ext1Answers(S_FALSE), false, &infoFull, false, 0, registered, 0, EntryCase::kRead,
         kFullInfo, true, {}},
        {"only IApiServer", offering(kOfferApi), false, &infoName, false, 0,
         {"QueryInterface IApiServer", "QueryInterface IApiServer2 refused", "QueryInterface IApiServer3 refused",
          "QueryInterface IApiServerExt1 refused", "QueryInterface IApiServerExt2 refused",
          "QueryInterface IApiServerExt3 refused", "IApiServer.3"},
         0, EntryCase::kRead, {{2, "Only A Name"}}, true, {}},
        {"module without a version resource: an empty list", {}, false, &infoNone, false, 0, registered, 1,
         EntryCase::kRead, {}, true, {}},
        {"module with other tables only: an empty list", {}, false, &infoOther, false, 0, registered, 1,
         EntryCase::kRead, {}, true, {}},
        {"null module and no list: a null list", {}, false, nullptr, false, 0, registered, 1, EntryCase::kNull, {},
         true, {}},
        {"a caller's list goes as it is", {}, false, &infoFull, true, 0, registered, 1, EntryCase::kCallers,
         {{2, "the caller's"}}, true, {}},
        {"the server keeps no reference on the sink", keepsNoSink(), false, &infoFull, false, -1, registered, 1,
         EntryCase::kRead, kFullInfo, false, {}},
        {"a server that calls the sink while the client registers", callingSink(kOfferAll), false, &infoFull, false,
         0, registered, 1, EntryCase::kRead, kFullInfo, true, {kInRegistration, kInExt2First}},
        {"calls the sink, without IApiServerExt1", callingSink(kOfferAll & ~kOfferExt1), false, &infoFull, false, 0,
         {"QueryInterface IApiServer", "QueryInterface IApiServer2", "QueryInterface IApiServer3",
          "QueryInterface IApiServerExt1 refused", "QueryInterface IApiServerExt2", "QueryInterface IApiServerExt3",
          "IApiServer.3", "IApiServerExt2.3"},
         0, EntryCase::kRead, kFullInfo, true, {kInRegistration, kInExt2First}},
        {"calls the sink, without IApiServerExt2", callingSink(kOfferAll & ~kOfferExt2), false, &infoFull, false, 0,
         {"QueryInterface IApiServer", "QueryInterface IApiServer2", "QueryInterface IApiServer3",
          "QueryInterface IApiServerExt1", "QueryInterface IApiServerExt2 refused", "QueryInterface IApiServerExt3",
          "IApiServerExt1.3 1", "IApiServer.3"},
         1, EntryCase::kRead, kFullInfo, true, {kInRegistration}},
        {"calls the sink, only IApiServer", callingSink(kOfferApi), false, &infoFull, false, 0,
         {"QueryInterface IApiServer", "QueryInterface IApiServer2 refused", "QueryInterface IApiServer3 refused",
          "QueryInterface IApiServerExt1 refused", "QueryInterface IApiServerExt2 refused",
          "QueryInterface IApiServerExt3 refused", "IApiServer.3"},
         0, EntryCase::kRead, kFullInfo, true, {kInRegistration}},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetSession();
        SeamServer server(c.options);
        CountedObject lifetime;
        PropVals callers = {0, nullptr};
        SetPropString(&callers, 2, "the caller's");
        HMODULE module = c.module ? c.module() : nullptr;

        const int result = Q_ApiClientInit(module, c.null_server ? nullptr : server.unknown(), &lifetime,
                                           c.caller_list ? &callers : nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ClientModule, module);
        // The server's calls during the entry point, in order; no report among them.
        EXPECT_EQ(server.calls, c.calls);
        EXPECT_EQ(initialized, c.initialized);
        EXPECT_EQ(KeepServerMemory, c.keep_memory);

        const bool registered =
            std::find(server.calls.begin(), server.calls.end(), "IApiServer.3") != server.calls.end();
        if (registered) {
            EXPECT_EQ(server.version, static_cast<unsigned long>(API_VERSION));
            EXPECT_NE(server.registeredSink, nullptr);
            EXPECT_EQ(UtilClientModule, module);
            EXPECT_EQ(MessageHook, &Q_Api1Slot24);
        }
        if ((c.options.offered & kOfferExt2) && registered) {
            EXPECT_EQ(server.ext2Module, module);
        }
        switch (c.info_sent) {
        case EntryCase::kNone: break;
        case EntryCase::kNull: EXPECT_EQ(server.infoPointer, nullptr); break;
        case EntryCase::kCallers:
            EXPECT_EQ(server.infoPointer, &callers);
            EXPECT_EQ(entries(callers), c.info) << "the caller's list is left as it was";
            break;
        case EntryCase::kRead:
            EXPECT_NE(server.infoPointer, nullptr);
            EXPECT_NE(server.infoPointer, &callers);
            EXPECT_EQ(server.info, c.info);
            break;
        }

        if (c.options.callsSink) {
            // Once the entry point has returned, the same callback's output reaches the server.
            initialized.clear();
            server.calls.clear();
            void *part = nullptr;
            ASSERT_EQ(server.sink()->QueryInterface(IID_IApiClientSink, &part), S_OK);
            EXPECT_EQ(static_cast<IApiClientSink *>(part)->Initialize(3), S_OK);
            static_cast<IApiClientSink *>(part)->Release();
            EXPECT_EQ(initialized, std::vector<std::string>{"initialize 3: hook set, module set, lifetime held"});
            EXPECT_EQ(server.calls, (std::vector<std::string>{"IApiServer.24 printed\n", "IApiServer.24 reported"}));
        }
        if (c.registered_and_held) {
            EXPECT_EQ(Q_ApiIsConnected(), 1);
            EXPECT_FALSE(SessionDone);
            EXPECT_EQ(lifetime.refs, 2) << "the runtime holds the lifetime object";
            // What the server holds is the sink's identity, which answers the sink's interface.
            ASSERT_EQ(server.sink(), server.registeredSink);
            void *part = nullptr;
            EXPECT_EQ(server.sink()->QueryInterface(IID_IApiClientSink, &part), S_OK);
            EXPECT_EQ(part, SessionSink);
            if (part) static_cast<IUnknown *>(part)->Release();
            // The server lets go of the sink: the session ends and the lifetime object is free again.
            server.releaseSink();
            EXPECT_EQ(SessionSink, nullptr);
            EXPECT_TRUE(SessionDone);
        } else if (c.result == -1 && registered) {
            EXPECT_TRUE(SessionDone) << "the sink died in the entry point and ended the session";
        }
        EXPECT_EQ(Q_ApiIsConnected(), 0) << "the session is over either way";
        EXPECT_EQ(lifetime.refs, 1);
        // Interfaces the failed entry point left stored (IApiServer2 and IApiServer3 without IApiServer)
        // go with the shutdown.
        resetSession();
        EXPECT_EQ(server.refs(), 1) << "every interface reference came back";
        FreePropVals(&callers);
    }
}

TEST(EntryPointTest, FailedQueryOfIApiServerKeepsTheOtherInterfaces) {
    resetSession();
    SeamServer server(offering(kOfferApi2 | kOfferExt1));
    EXPECT_EQ(Q_ApiClientInit(nullptr, server.unknown(), nullptr, nullptr), -1);
    EXPECT_EQ(ApiServer, nullptr);
    // Stored although IApiServer was refused, so the server stands at 1 + 1 = 2 references until
    // resetSession brings it back to 1.
    EXPECT_NE(ApiServer2, nullptr);
    EXPECT_EQ(ApiServerExt1, nullptr) << "not queried";
    EXPECT_EQ(SessionSink, nullptr);
    resetSession();
    EXPECT_EQ(server.refs(), 1);
}

TEST(EntryPointTest, WithoutASinkNothingIsRegistered) {
    resetSession();
    CreateClientSink = []() -> ClientSink * { return nullptr; };
    SeamServer server({});
    CountedObject lifetime;
    EXPECT_EQ(Q_ApiClientInit(infoFull(), server.unknown(), &lifetime, nullptr), -1);
    // The sink is made after the queries and the first IApiServerExt1 call, so the log stops just
    // before IApiServer.3.
    EXPECT_EQ(server.calls, queriesThen({"IApiServerExt1.3 1"}));
    EXPECT_EQ(lifetime.refs, 1);
    // Checked before resetSession: here the entry point lets go of the interfaces itself, unlike
    // after a refused IApiServer, where they wait for the shutdown.
    EXPECT_EQ(server.refs(), 1) << "the interfaces it obtained are released";
    EXPECT_EQ(Q_ApiIsConnected(), 0);
    EXPECT_TRUE(SessionDone);
    resetSession();
}

TEST(EntryPointTest, MessageHookReportsThroughTheServer) {
    resetSession();
    SeamServer server({});
    ASSERT_EQ(Q_ApiClientInit(nullptr, server.unknown(), nullptr, nullptr), 0);
    Q_MessageOut("to the server");
    // Registration sets MessageHook to Q_Api1Slot24, and the text arrives at slot 24 of the
    // server, which logs it.
    EXPECT_EQ(server.calls.back(), "IApiServer.24 to the server");
    server.releaseSink();
    resetSession();
}

TEST(EntryPointTest, TheProgramExportsTheEntryPointByItsDecoratedName) {
    // A null name stands for the program itself, into which the entry point is linked, so the
    // exported address has to be that of the function the tests call directly.
    HMODULE self = GetModuleHandleA(nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(self, "_Q_ApiClientInit@16")),
              reinterpret_cast<void *>(&Q_ApiClientInit));
    EXPECT_EQ(GetProcAddress(self, "Q_ApiClientInit@16"), nullptr);
    EXPECT_EQ(GetProcAddress(self, "Q_ApiClientInit"), nullptr);
}

}  // namespace
