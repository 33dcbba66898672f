#include "testserver/scenario_run.h"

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
// GetResource's list as the server hands it over, to tell a list the sink left alone.
const uint32_t kUntouched = 0xFFFFFFFFu;
const size_t kShownBytes = 256;

// The variable as the process has it now (not the C library's copy from the start).
std::string environment(const char *name) {
    std::string value(256, '\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableA(name, &value[0], static_cast<DWORD>(value.size()));
        if (n == 0) return std::string();
        if (n < value.size()) return value.substr(0, n);
        value.assign(n, '\0');  // n is the size needed, with the NUL
    }
}

bool readFile(const std::string &path, std::string &text) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    return text;
}

std::string quoted(const char *text) {
    ovscenario::Text t;
    t.null = text == nullptr;
    if (text) t.bytes = text;
    return ovscenario::QuotedText(t);
}

// The bytes in double quotes, control characters and bytes above 0x7E as \xHH, at most kShownBytes.
std::string quotedBytes(const ByteList &list) {
    std::string out = "\"";
    for (uint32_t i = 0; i < list.count && i < kShownBytes; ++i) {
        const unsigned char c = list.items[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            char h[8];
            std::snprintf(h, sizeof h, "\\x%02X", c);
            out += h;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + (list.count > kShownBytes ? "\"..." : "\"");
}

LRESULT CALLBACK stepWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kStepMessage) {
        auto *run = reinterpret_cast<ScenarioRun *>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (run) run->step();
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// The module this code is in (the DLL or the EXE), whose window class the run uses.
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&stepWindowProc), &module);
    return module;
}

HWND makeStepWindow(ScenarioRun *run) {
    static const bool registered = [] {
        WNDCLASSA c = {};
        c.lpfnWndProc = &stepWindowProc;
        c.hInstance = thisModule();
        c.lpszClassName = kWindowClass;
        return RegisterClassA(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return nullptr;
    HWND window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, thisModule(), nullptr);
    if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(run));
    return window;
}

std::string callText(const SinkCall &c) {
    const std::string a0 = std::to_string(c.args[0]), a1 = std::to_string(c.args[1]), a2 = std::to_string(c.args[2]);
    switch (c.call) {
    case Call::kInitialize: return "Initialize(" + a0 + ")";
    case Call::kQuit: return "Quit()";
    case Call::kCommand: return "Command(" + a0 + ")";
    case Call::kMessage: return "Message(" + a0 + "," + a1 + "," + a2 + ")";
    case Call::kDialogEvent: return "DialogEvent(" + a0 + "," + a1 + "," + a2 + ")";
    case Call::kNotify: return "Notify(" + a0 + "," + a1 + "," + ovscenario::QuotedText(c.text) + "," + a2 + ")";
    case Call::kGetResource:
        return "GetResource(" + a0 + "," +
               (c.nameIsNumber ? std::to_string(c.nameNumber) : ovscenario::QuotedText(c.name)) + ")";
    case Call::kRelease: return "Release()";
    }
    return std::string();
}

std::string methodName(const SinkCall &c) {
    const std::string text = callText(c);
    return text.substr(0, text.find('('));
}

}  // namespace

ScenarioRun *ScenarioRun::FromEnvironment() {
    const std::string path = environment("OVTESTSRV_SCENARIO");
    if (path.empty()) return nullptr;
    std::string name = EnvironmentUtf8(L"OVTESTSRV_SCENARIO_NAME");
    if (name.empty()) name = path;
    ScenarioRun *run = new (std::nothrow) ScenarioRun(name);
    if (!run) return nullptr;

    std::string text;
    if (!readFile(path, text)) {
        run->fail(name + ": the scenario file cannot be read");
        StatusInvalid();
        return run;
    }
    const std::vector<ovscenario::Problem> problems = ovscenario::Parse(text, run->scenario_);
    for (const ovscenario::Problem &p : problems) run->fail(ovscenario::ProblemText(name, p));
    if (run->failed_) {
        StatusInvalid();
        return run;
    }
    StatusRead(run->scenario_.steps.size());

    Recorder::instance().record("scenario " + name + ": " + std::to_string(run->scenario_.steps.size()) +
                                (run->scenario_.steps.size() == 1 ? " step" : " steps"));
    ResetTaskMemory();
    const auto &steps = run->scenario_.steps;
    while (run->next_ < steps.size() && steps[run->next_].isAnswer) run->installAnswer(steps[run->next_++]);
    return run;
}

ScenarioRun::~ScenarioRun() {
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

void ScenarioRun::registered(TestServer *server, IUnknown *sink, const PropVals *info) {
    Recorder &r = Recorder::instance();
    if (info && info->items) {
        for (uint32_t i = 0; i < info->count; ++i) {
            const PropVal &p = info->items[i];
            r.record("client info " + std::to_string(p.num) + " " +
                     (p.value.type == 3 ? quoted(p.value.value.text) : "type " + std::to_string(p.value.type)));
        }
    }
    if (started_ || failed_ || !sink) return;
    started_ = true;
    StatusRegistered();
    void *object = nullptr;
    if (FAILED(sink->QueryInterface(IID_IApiClientSink, &object)) || !object) {
        r.record("scenario: the sink does not answer IApiClientSink; no step is carried out");
        return;
    }
    sink_ = static_cast<IApiClientSink *>(object);
    window_ = makeStepWindow(this);
    if (!window_) {
        r.record("scenario: no window for the steps; no step is carried out");
        sink_->Release();
        sink_ = nullptr;
        return;
    }
    server_ = server;
    server_->AddRef();
    if (!post()) {
        r.record("scenario: the first step cannot be posted");
        releaseSink();
        finish();
    }
}

bool ScenarioRun::post() { return PostMessageA(window_, kStepMessage, 0, 0) != 0; }

void ScenarioRun::step() {
    if (!server_) return;
    const auto &steps = scenario_.steps;
    if (next_ >= steps.size()) {
        Recorder::instance().record("end of scenario without release");
        releaseSink();
        StatusEnd(next_);
        finish();
        return;
    }
    const ovscenario::Step &s = steps[next_++];
    if (s.isAnswer) {
        installAnswer(s);
    } else if (s.call.call == Call::kRelease) {
        releaseSink();
        StatusEnd(next_);
        finish();
        return;
    } else {
        callSink(s.call);
    }
    if (!post()) {
        Recorder::instance().record("scenario: the next step cannot be posted");
        releaseSink();
        finish();
    }
}

void ScenarioRun::callSink(const SinkCall &c) {
    Recorder &r = Recorder::instance();
    r.record("IApiClientSink." + callText(c));
    StatusCall(next_, "IApiClientSink." + callText(c));
    r.setIndent(1);
    HRESULT hr = S_OK;
    std::string outputs;
    switch (c.call) {
    case Call::kInitialize: hr = sink_->Initialize(c.args[0]); break;
    case Call::kQuit: hr = sink_->Quit(); break;
    case Call::kCommand: hr = sink_->Command(c.args[0]); break;
    case Call::kMessage: hr = sink_->Message(c.args[0], c.args[1], c.args[2]); break;
    case Call::kDialogEvent: hr = sink_->DialogEvent(c.args[0], c.args[1], c.args[2]); break;
    case Call::kNotify:
        hr = sink_->Notify(c.args[0], c.args[1], c.text.null ? nullptr : c.text.bytes.c_str(), c.args[2]);
        break;
    case Call::kGetResource: {
        const char *name = c.nameIsNumber ? MAKEINTRESOURCEA(c.nameNumber) : c.name.null ? nullptr : c.name.bytes.c_str();
        ByteList data = {kUntouched, nullptr};
        hr = sink_->GetResource(c.args[0], name, &data);
        if (data.count == kUntouched && !data.items) {
            outputs = " ByteList untouched";
        } else {
            outputs = " ByteList[" + std::to_string(data.count) + "] " +
                      (data.items ? quotedBytes(data) : std::string("no items"));
            CoTaskMemFree(data.items);  // the server's to free
        }
        break;
    }
    case Call::kRelease: break;
    }
    r.setIndent(0);
    r.record("IApiClientSink." + methodName(c) + " -> hr=" + hex(hr) + outputs);
    StatusResult(next_, hr);
}

void ScenarioRun::releaseSink() {
    if (sink_) sink_->Release();
    sink_ = nullptr;
    Recorder &r = Recorder::instance();
    r.setIndent(1);
    const ULONG left = server_->letGoOfSink();
    r.setIndent(0);
    r.record("IApiClientSink.Release() -> " + std::to_string(left));
}

void ScenarioRun::finish() {
    const OvTestTaskMemory m = TaskMemoryCounts();
    Recorder::instance().record("task memory: " + std::to_string(m.handedOut) + " handed out, " +
                                std::to_string(m.freed) + " freed, " + std::to_string(m.freedTwice) +
                                " freed twice");
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    TestServer *server = server_;
    server_ = nullptr;
    server->Release();  // may destroy the server, and this run with it
}

}  // namespace ovtest
