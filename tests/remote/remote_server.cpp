/*
 * Starts the local test server through COM and forwards the tests' requests to its control
 * interface. A global test environment initialises COM, then makes the program's LocalServer, and
 * takes both down in reverse order, because the proxies must be released while COM is still up.
 * The constructor registers a fresh class, prepares the scenario file and environment variables,
 * and only then asks COM for the class object. control_ is the state that the wrappers share:
 * while it is null they make no call and return false, an empty list or a default number.
 */
#include "remote_server.h"

#include "proxies/method_table.h"

#include "ovtestctl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using namespace ovmethods;

// Set from SetUp until TearDown; Server() dereferences it unchecked, so it can be called from test
// bodies but not from static initialisers.
LocalServer *program = nullptr;

// GoogleTest owns the registered object and deletes it, so nothing here does.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        program = new LocalServer();
        ASSERT_TRUE(program->ready()) << "the local test server could not be started";
    }
    void TearDown() override {
        delete program;
        program = nullptr;
        CoUninitialize();
    }
};

::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Size of the record of an output kind (a string pointer for kString).
size_t recordSize(Param kind) {
    switch (kind) {
    case kString: return sizeof(char *);
    case kWordPair: return sizeof(WordPair);
    case kWordTriple: return sizeof(WordTriple);
    case kWordQuad: return sizeof(WordQuad);
    case kBlock24: return sizeof(Block24);
    case kTypedVal: return sizeof(TypedVal);
    case kPropVal: return sizeof(PropVal);
    default: return 8;  // every list record
    }
}

}  // namespace

LocalServer &Server() { return *program; }

// The static runs the registration at the first call and keeps its result, a failure included, so
// later LocalServer objects do not register again. The DLL stays loaded.
bool ProxyDllRegistered() {
    static const bool registered = [] {
        HMODULE dll = LoadLibraryA(WinPath(OVPROXY_PATH).c_str());
        auto reg = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE *)(void)>(
                             reinterpret_cast<void *>(GetProcAddress(dll, "DllRegisterServer")))
                       : nullptr;
        return reg && SUCCEEDED(reg());
    }();
    return registered;
}

// Each early return leaves control_ null, which is how a failure shows: the caller has to check
// ready().
LocalServer::LocalServer() {
    if (!ProxyDllRegistered() || FAILED(CoCreateGuid(&clsid_))) return;
    if (RunProgram(WinPath(OVTESTSRV_EXE_PATH), "/Class " + clsidText() + " /RegServer") != 0) return;
    // The server inherits this program's environment: COM starts it from here.
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    // Each server object reads the scenario file when it is made; it is empty until a test writes one.
    scenarioPath_ = std::string(dir) + "remote_scenario.scn";
    if (!setScenario("")) return;
    SetEnvironmentVariableA("OVTESTSRV_SCENARIO", scenarioPath_.c_str());
    SetEnvironmentVariableA("OVTESTSRV_SCENARIO_NAME", "scenario");
    // A null value removes the variable, so the server does not inherit one set for this program.
    SetEnvironmentVariableA("OVTESTSRV_LOG", nullptr);
    if (FAILED(CoGetClassObject(clsid_, CLSCTX_LOCAL_SERVER, nullptr, IID_IOvTestControl,
                                reinterpret_cast<void **>(&control_))))
        control_ = nullptr;
    // A server object of the program's own keeps the server process running between sessions.
    if (control_ && FAILED(CoCreateInstance(clsid_, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                            reinterpret_cast<void **>(&keepAlive_)))) {
        // Without the object that keeps the server running, the control is given up too, so
        // ready() means that both were obtained.
        control_->Release();
        control_ = nullptr;
    }
}

// After terminate() both pointers are null and the releases are skipped, while the file and the
// registration are still removed.
LocalServer::~LocalServer() {
    if (keepAlive_) keepAlive_->Release();
    if (control_) control_->Release();
    if (!scenarioPath_.empty()) DeleteFileA(scenarioPath_.c_str());
    RunProgram(WinPath(OVTESTSRV_EXE_PATH), "/Class " + clsidText() + " /UnregServer");
}

std::string LocalServer::clsidText() const { return GuidText(clsid_); }

bool LocalServer::setScenario(const std::string &text) {
    std::ofstream f(scenarioPath_, std::ios::binary | std::ios::trunc);
    f << text;
    return bool(f);
}

// Turns an answer into its wire form. The method table tells which parameters are outputs and of
// what kind; a method that is not in the table gives false.
bool LocalServer::setAnswer(const OvTestAnswer &a) {
    if (!control_) return false;
    const Method *m = Find(a.iface, a.slot);
    if (!m) return false;
    OvTestAnswerWire wire = {};
    wire.iface = a.iface;
    wire.slot = a.slot;
    wire.result = a.result;
    wire.writeStatus = a.writeStatus;
    wire.status = a.status;
    wire.writeValue = a.writeValue;
    wire.value = a.value;
    // i counts all parameters, n just the strings and records. If parameters 1 and 3 are the only
    // such ones, a.outputs[0] belongs to parameter 1 and a.outputs[1] to parameter 3.
    int n = 0;
    for (int i = 0; i < m->count() && n < OVTEST_MAX_OUTPUTS; ++i) {
        const Param k = m->param(i);
        if (k != kString && !IsRecord(k)) continue;
        OvTestOutputWire &out = wire.outputs[n];
        out.write = a.outputs[n].write;
        // Without a source the kind stays 0 from the initialiser, and only the write flag is sent.
        if (a.outputs[n].source) {
            out.kind = k;
            // The records of orvane/api.h have the wire's layouts (proxystub/layout_check.c).
            if (k == kString)
                out.source.text = static_cast<char *>(const_cast<void *>(a.outputs[n].source));
            else
                std::memcpy(&out.source, a.outputs[n].source, recordSize(k));
        }
        // Counted with or without a source, so that later outputs keep their places.
        ++n;
    }
    // The copies above are shallow: strings and list items still belong to the caller and must
    // live until this call returns.
    return control_->SetAnswer(&wire) == S_OK;
}

void LocalServer::resetAnswers() {
    if (control_) control_->ResetAnswers();
}

std::vector<OvTestCall> LocalServer::calls() {
    OvTestCallList list = {0, nullptr};
    std::vector<OvTestCall> out;
    if (control_ && control_->GetCalls(&list) == S_OK) {
        out.resize(list.count);
        // Copied byte by byte, so OvTestCall has to remain a plain struct without owned pointers.
        if (list.count) std::memcpy(out.data(), list.items, sizeof(OvTestCall) * list.count);
    }
    // The returned array is the caller's to free. CoTaskMemFree accepts null, so this also serves
    // when no call was made.
    CoTaskMemFree(list.items);
    return out;
}

std::vector<std::string> LocalServer::events() {
    StringList list = {0, nullptr};
    std::vector<std::string> out;
    if (control_ && control_->GetEvents(&list) == S_OK)
        for (unsigned long i = 0; i < list.count; ++i) out.emplace_back(list.items[i] ? list.items[i] : "");
    // Each string is a block of its own and must be freed before the array that holds the
    // pointers.
    for (unsigned long i = 0; i < list.count; ++i) CoTaskMemFree(list.items[i]);
    CoTaskMemFree(list.items);
    return out;
}

void LocalServer::clearRecord() {
    if (control_) control_->ClearRecord();
}

void LocalServer::setRecording(bool on) {
    if (control_) control_->SetRecording(on ? 1 : 0);
}

OvTestTaskMemory LocalServer::taskMemory() {
    // The -1 values remain when there is no control, which tells "not known" from a real count of
    // 0.
    long out = -1, freed = -1, twice = -1;
    if (control_) control_->GetTaskMemory(&out, &freed, &twice);
    return OvTestTaskMemory{out, freed, twice};
}

void LocalServer::resetTaskMemory() {
    if (control_) control_->ResetTaskMemory();
}

long LocalServer::servers() {
    long servers = -1, locks = -1;
    if (control_) control_->GetObjects(&servers, &locks);
    return servers;
}

long LocalServer::locks() {
    long servers = -1, locks = -1;
    if (control_) control_->GetObjects(&servers, &locks);
    return locks;
}

DWORD LocalServer::processId() {
    unsigned long pid = 0;
    if (control_) control_->GetProcessId(&pid);
    return pid;
}

bool LocalServer::callSinkDuring(int iface, int slot, const SinkCall &call) {
    if (!control_) return false;
    OvTestSinkCall wire = {};
    wire.slot = call.slot;
    for (int i = 0; i < 4; ++i) wire.args[i] = call.args[i];
    wire.nameIsText = call.nameIsText;
    // A null text and an empty one are different arguments, hence hasText. The pointer borrows
    // from call, which outlives the synchronous call below.
    wire.text = call.hasText ? const_cast<char *>(call.text.c_str()) : nullptr;
    return control_->CallSinkDuring(iface, slot, &wire) == S_OK;
}

bool LocalServer::stopCallingSink() { return control_ && control_->CallSinkDuring(0, 0, nullptr) == S_OK; }

bool LocalServer::terminate(long delay) {
    if (!control_) return false;
    const DWORD pid = processId();
    // Opened before the request: the handle still refers to this process after it has ended, when
    // its id could no longer be asked for or might be reused.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    const bool asked = control_->Terminate(delay) == S_OK;
    // If the process could not be opened, its end cannot be confirmed and the result is false,
    // even when the request was accepted.
    const bool gone = process && WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
    if (process) CloseHandle(process);
    // Their releases would only fail: the server is gone.
    keepAlive_ = nullptr;
    // From here on ready() is false, whatever the result, and a second terminate() returns false
    // at once.
    control_ = nullptr;
    return asked && gone;
}

// Only arms the end and returns while the server still runs. Unlike terminate(), it leaves
// control_ set, so ready() stays true even after the process has gone.
bool LocalServer::terminateDuring(int iface, int slot) {
    return control_ && control_->TerminateDuring(iface, slot) == S_OK;
}
