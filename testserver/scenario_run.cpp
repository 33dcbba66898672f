#include "testserver/scenario_run.h"

#include "orvane/api.h"
#include "testserver/recorder.h"
#include "testserver/scenario_answers.h"
#include "testserver/server_object.h"
#include "testserver/session_status.h"
#include "testserver/task_memory.h"
#include "testserver/utf8_environment.h"

#include <objbase.h>

#include <cstdio>
#include <new>
#include <utility>

namespace ovtest {

using ovscenario::Call;
using ovscenario::SinkCall;

namespace {

const char kWindowClass[] = "OvTestScenarioRun";
const UINT kStepMessage = WM_APP + 1;

// When the steps begin: once the client's entry point has returned, since what a callback prints before
// the entry point's last step is dropped, and the transcript would then depend on timing.
// - A client in this process registers on the thread of the run's window, and its entry point pumps no
//   messages: the first step, posted at registration, runs from that thread's loop after the return.
// - A client in another process takes in the server's calls while COM's modal loop waits for each of its
//   own. Its entry point's last call is IApiServerExt2 slot 3 when the server offers that interface,
//   else the registration. Wine's loop ends on the reply even when a call waits too, but reply and call
//   reach the client on two threads of its own, and under load the call can come first: the first step
//   waits kSettleMs after that last call (the measurements are in docs/REMOTE.md). WaitForInputIdle says
//   nothing: Wine marks a process idle whenever one of its threads waits for messages, in COM's modal
//   loop too. Should IApiServerExt2 slot 3 not come, the steps begin kExt2WaitMs after the registration.
const UINT kSettleMs = 100;
const UINT kExt2WaitMs = 2000;
const UINT_PTR kSettleTimer = 1;
const UINT_PTR kExt2WaitTimer = 2;
bool clientsInOtherProcesses = false;

// GetResource's list as the server hands it over, to tell a list the sink left alone.
const uint32_t kUntouched = 0xFFFFFFFFu;
const size_t kShownBytes = 256;

// The variable as the process has it now (not the C library's copy from the start).
std::string environment(const char *name) {
    std::string value(256, '\0');
    for (;;) {
        // On success the length comes back without the NUL, otherwise the size needed with it. A
        // value of 300 characters first gives 301, the buffer grows to 301, and the second call
        // gives 300. The loop also copes with a value that grows between two calls.
        const DWORD n = GetEnvironmentVariableA(name, &value[0], static_cast<DWORD>(value.size()));
        // An unset variable and an empty one look the same to the callers.
        if (n == 0) return std::string();
        if (n < value.size()) return value.substr(0, n);
        value.assign(n, '\0');  // n is the size needed, with the NUL
    }
}

bool readFile(const std::string &path, std::string &text) {
    // Binary mode hands the line ends to the parser unchanged.
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    // fread gives 0 both at the end of the file and on an error, so the two are told apart here.
    // After an error `text` may hold part of the file.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// A list the sink handed back as the transcript writes it: " ByteList[N]" and the bytes in double quotes
// (control characters and bytes above 0x7E as \xHH, at most kShownBytes), or "no items".
std::string listText(uint32_t count, const unsigned char *items) {
    const size_t shown = count < kShownBytes ? count : kShownBytes;
    return " ByteList[" + std::to_string(count) + "] " +
           (items ? Quoted(reinterpret_cast<const char *>(items), shown, true) + (count > kShownBytes ? "..." : "")
                  : std::string("no items"));
}

// Reads the secrets file OVTESTSRV_SECRETS names, when it names one; false with the problems reported
// through `fail`.
template <typename Fail> bool readSecrets(ovscenario::Secrets &secrets, Fail fail) {
    const std::string path = environment("OVTESTSRV_SECRETS");
    if (path.empty()) return true;
    const std::string name = EnvironmentUtf8(L"OVTESTSRV_SECRETS");
    std::string text;
    if (!readFile(path, text)) {
        fail(name + ": the secrets file cannot be read");
        return false;
    }
    const std::vector<ovscenario::Problem> problems = ovscenario::ParseSecrets(text, secrets);
    for (const ovscenario::Problem &p : problems) fail(ovscenario::ProblemText(name, p));
    return problems.empty();
}

LRESULT CALLBACK stepWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kStepMessage || message == WM_TIMER) {
        auto *run = reinterpret_cast<ScenarioRun *>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (!run) return 0;
        if (message == kStepMessage)
            run->step();
        else
            run->timer(wparam);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// The module this code is in (the DLL or the EXE), whose window class the run uses.
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    // Looks the module up by an address inside it and leaves its reference count alone, so nothing
    // has to be freed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&stepWindowProc), &module);
    return module;
}

HWND makeStepWindow(ScenarioRun *run) {
    // Runs once, and later windows reuse the outcome. A class that already exists counts as
    // success.
    static const bool registered = [] {
        WNDCLASSA c = {};
        c.lpfnWndProc = &stepWindowProc;
        c.hInstance = thisModule();
        c.lpszClassName = kWindowClass;
        return RegisterClassA(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return nullptr;
    // A message-only window is never shown and gets no broadcasts, but it does receive posted
    // messages, which is all the steps need.
    HWND window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, thisModule(), nullptr);
    if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(run));
    return window;
}

}  // namespace

HRESULT CallSink(IApiClientSink *sink, const SinkCall &c, ByteList *resource) {
    switch (c.call) {
    case Call::kInitialize: return sink->Initialize(c.args[0]);
    case Call::kQuit: return sink->Quit();
    case Call::kCommand: return sink->Command(c.args[0]);
    case Call::kMessage: return sink->Message(c.args[0], c.args[1], c.args[2]);
    case Call::kDialogEvent: return sink->DialogEvent(c.args[0], c.args[1], c.args[2]);
    case Call::kNotify: return sink->Notify(c.args[0], c.args[1], c.text.null ? nullptr : c.text.bytes.c_str(), c.args[2]);
    case Call::kGetResource: {
        const char *name = c.nameIsNumber ? MAKEINTRESOURCEA(c.nameNumber) : c.name.null ? nullptr : c.name.bytes.c_str();
        return sink->GetResource(c.args[0], name, resource);
    }
    case Call::kRelease: break;
    }
    return S_OK;
}

void ScenarioRun::ClientsInOtherProcesses() { clientsInOtherProcesses = true; }

ScenarioRun *ScenarioRun::FromEnvironment() {
    const std::string path = environment("OVTESTSRV_SCENARIO");
    if (path.empty()) return nullptr;
    std::string name = EnvironmentUtf8(L"OVTESTSRV_SCENARIO_NAME");
    if (name.empty()) name = path;
    ScenarioRun *run = new (std::nothrow) ScenarioRun(name);
    if (!run) return nullptr;

    std::string text;
    ovscenario::Secrets secrets;
    const std::string divergence = environment("OVTESTSRV_DIVERGENCE");
    if (!readFile(path, text)) {
        run->fail(name + ": the scenario file cannot be read");
    } else if (!divergence.empty() && divergence != "stop" && divergence != "all") {
        run->fail("OVTESTSRV_DIVERGENCE: expected stop or all, found " + QuotedText(divergence.c_str()));
    } else if (readSecrets(secrets, [run](const std::string &message) { run->fail(message); })) {
        ovscenario::Scenario scenario;
        for (const ovscenario::Problem &p : ovscenario::Parse(text, scenario, &secrets))
            run->fail(ovscenario::ProblemText(name, p));
        if (!run->failed_) {
            run->begin(std::move(text), scenario, secrets, divergence == "all" ? Divergence::kAll : Divergence::kStop);
            return run;
        }
    }
    StatusInvalid();
    return run;
}

void ScenarioRun::begin(std::string text, const ovscenario::Scenario &scenario, const ovscenario::Secrets &secrets,
                        Divergence mode) {
    steps_.keep(std::move(text), scenario, &secrets);
    check_.reset(new ScopeCheck(name_, mode, secrets));
    const size_t count = scenario.steps.size();
    StatusRead(count);

    Recorder::instance().record("scenario " + name_ + ": " + std::to_string(count) + (count == 1 ? " step" : " steps"));
    ResetTaskMemory();
    // The answers before the first sink call take effect at once; the parsed steps go with `scenario`.
    while (next_ < count && scenario.steps[next_].isAnswer) installAnswer(scenario.steps[next_++]);
    // The registration's expect lines: every call before the first step begins.
    if (!scenario.registration.empty())
        check_->open(0, scenario.registration, scenario.registration[0].line, "before the first step", "the first step");
}

ScenarioRun::~ScenarioRun() {
    // Covers a run that is destroyed without having gone through finish, which clears the window;
    // releaseSink clears the sink.
    if (window_) DestroyWindow(window_);
    if (sink_) sink_->Release();
}

void ScenarioRun::fail(const std::string &message) {
    failed_ = true;
    Recorder::instance().record(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

void ScenarioRun::installAnswer(const ovscenario::Step &step) {
    InstallScenarioAnswer(step.answer);
    Recorder::instance().record(ovscenario::StepText(step));
    StatusAnswer(next_);
}

void ScenarioRun::registered(TestServer *server, IUnknown *sink, const PropVals *info, bool ext2Follows) {
    Recorder &r = Recorder::instance();
    if (info && info->items) {
        for (uint32_t i = 0; i < info->count; ++i) {
            const PropVal &p = info->items[i];
            r.record("client info " + std::to_string(p.num) + " " +
                     (p.value.type == 3 ? QuotedText(p.value.value.text) : "type " + std::to_string(p.value.type)));
        }
    }
    if (started_ || failed_ || !sink) return;
    started_ = true;
    StatusRegistered();
    window_ = makeStepWindow(this);
    if (!window_) {
        r.record("scenario: no window for the steps; no step is carried out");
        return;
    }
    server_ = server;
    server_->AddRef();
    if (clientsInOtherProcesses && ext2Follows && SetTimer(window_, kExt2WaitTimer, kExt2WaitMs, nullptr))
        awaitingExt2_ = true;
    else
        entryPointEnds();
}

void ScenarioRun::ext2FirstCalled() {
    if (!awaitingExt2_) return;
    awaitingExt2_ = false;
    KillTimer(window_, kExt2WaitTimer);
    entryPointEnds();
}

void ScenarioRun::timer(UINT_PTR id) {
    KillTimer(window_, id);
    if (id == kExt2WaitTimer) {
        if (!awaitingExt2_) return;
        awaitingExt2_ = false;
        Recorder::instance().record("scenario: no IApiServerExt2.3 after the registration; the steps begin");
    }
    beginSteps();
}

// The client is in its entry point's last call to the server, which is on its way back.
void ScenarioRun::entryPointEnds() {
    if (clientsInOtherProcesses && SetTimer(window_, kSettleTimer, kSettleMs, nullptr)) return;
    beginSteps();
}

void ScenarioRun::beginSteps() {
    if (!post()) {
        Recorder::instance().record("scenario: the first step cannot be posted");
        releaseSink();
        finish();
    }
}

bool ScenarioRun::post() { return PostMessageA(window_, kStepMessage, 0, 0) != 0; }

// The sink the server holds, as IApiClientSink: asked for at the first step, not at registration, so
// that nothing calls into the client before its entry point has returned.
bool ScenarioRun::takeSink() {
    IUnknown *held = server_->heldSink();
    void *object = nullptr;
    if (held && SUCCEEDED(held->QueryInterface(IID_IApiClientSink, &object)) && object) {
        sink_ = static_cast<IApiClientSink *>(object);
        return true;
    }
    Recorder::instance().record("scenario: the sink does not answer IApiClientSink; no step is carried out");
    releaseSink();
    finish();
    return false;
}

void ScenarioRun::step() {
    if (!server_) return;
    // The scope of the step before (or the registration's) ends as this step begins.
    check_->close();
    if (check_->stopped()) {
        stop();
        return;
    }
    if (!sink_ && !takeSink()) return;
    if (next_ >= steps_.size()) {
        Recorder::instance().record("end of scenario without release");
        releaseSink();
        StatusEnd(next_);
        finish();
        return;
    }
    ovscenario::Step s = steps_.at(next_++);
    if (s.isAnswer) {
        installAnswer(s);
    } else if (s.call.call == Call::kRelease) {
        releaseSink();
        StatusEnd(next_);
        finish();
        return;
    } else {
        callSink(s);
        if (check_->stopped()) {
            stop();
            return;
        }
    }
    if (!post()) {
        Recorder::instance().record("scenario: the next step cannot be posted");
        releaseSink();
        finish();
    }
}

void ScenarioRun::callSink(ovscenario::Step &step) {
    const SinkCall &c = step.call;
    Recorder &r = Recorder::instance();
    const std::string call = "IApiClientSink." + ovscenario::CallText(c);
    r.record(call);
    StatusCall(next_, call);
    check_->open(next_, std::move(step.expectations), step.line, "in " + call, "the end of " + call);
    r.setIndent(1);
    ByteList data = {kUntouched, nullptr};
    const HRESULT hr = CallSink(sink_, c, &data);
    std::string outputs, bytes;
    if (c.call == Call::kGetResource) {
        if (data.count == kUntouched && !data.items) {
            outputs = " ByteList untouched";
        } else {
            outputs = listText(data.count, data.items);
            if (data.items) bytes.assign(reinterpret_cast<const char *>(data.items), data.count);
            CoTaskMemFree(data.items);  // the server's to free
        }
    }
    r.setIndent(0);
    const std::string method = "IApiClientSink." + std::string(ovscenario::FormOf(c.call).method);
    r.record(method + " -> hr=" + Hex(static_cast<uint32_t>(hr)) + outputs);
    StatusResult(next_, hr);
    if (const ovscenario::Expectation *returns = check_->returns()) checkReturns(*returns, c, hr, bytes, outputs);
}

// The result, and for a resource call whose returns line gives bytes the bytes (none: no bytes).
void ScenarioRun::checkReturns(const ovscenario::Expectation &e, const SinkCall &c, HRESULT hr, const std::string &bytes,
                               const std::string &outputs) {
    const std::string method = "IApiClientSink." + std::string(ovscenario::FormOf(c.call).method) + " -> hr=";
    std::string expected;
    for (const ovscenario::Value &b : e.bytes.items) expected += static_cast<char>(b.number);
    const bool withBytes = c.call == Call::kGetResource && e.hasBytes;
    if (static_cast<uint32_t>(hr) == e.result && (!withBytes || bytes == expected)) return;
    const std::string expectedBytes =
        listText(static_cast<uint32_t>(expected.size()),
                 expected.empty() ? nullptr : reinterpret_cast<const unsigned char *>(expected.data()));
    check_->mismatch(e.line, method + Hex(e.result) + (withBytes ? expectedBytes : ""),
                     method + Hex(static_cast<uint32_t>(hr)) + (withBytes ? outputs : ""));
}

// Gives up the run's own reference first and then has the server let go of its own, recording the
// number that returns. It uses server_, so it must run before finish.
void ScenarioRun::releaseSink() {
    if (sink_) sink_->Release();
    sink_ = nullptr;
    Recorder &r = Recorder::instance();
    r.setIndent(1);
    const ULONG left = server_->letGoOfSink();
    r.setIndent(0);
    r.record("IApiClientSink.Release() -> " + std::to_string(left));
}

// After a mismatch in stop mode: no further step runs, and the server lets go of the sink as a release
// line does, without the end of the scripted session.
void ScenarioRun::stop() {
    releaseSink();
    finish();
}

void ScenarioRun::finish() {
    const OvTestTaskMemory m = TaskMemoryCounts();
    Recorder::instance().record("task memory: " + std::to_string(m.handedOut) + " handed out, " +
                                std::to_string(m.freed) + " freed, " + std::to_string(m.freedTwice) +
                                " freed twice");
    if (window_) DestroyWindow(window_);
    // Cleared so that the destructor does not destroy the window a second time.
    window_ = nullptr;
    // The pointer is moved to a local first, so the last statement needs no member of a run that
    // may be gone by then.
    TestServer *server = server_;
    server_ = nullptr;
    server->Release();  // may destroy the server, and this run with it
}

}  // namespace ovtest
