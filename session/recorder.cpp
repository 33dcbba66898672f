// The recording of a session: the file, its secrets, and the lines of the server calls and sink calls as
// they happen, one lock around the writing so that calls from other threads come in order.
#include "session/recorder.h"

#include "proxies/method_table.h"
#include "scenario/text.h"
#include "session/record_text.h"
#include "session/session.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <string>

namespace ovrecord {

Recorder *Active = nullptr;

class Recorder {
public:
    Recorder(std::FILE *file, Secrets secrets) : file_(file), secrets_(std::move(secrets)) {}

    // The secrets, for the writer of the lines: each value in a text is written as its placeholder.
    const Secrets *secrets() const { return &secrets_; }

    // One line, written and flushed.
    void write(const std::string &line) {
        const std::string text = line + "\n";
        AcquireSRWLockExclusive(&lock_);
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
        ReleaseSRWLockExclusive(&lock_);
    }

    // Whether `bytes` hold a secret's value.
    bool holdsSecret(const std::string &bytes) const { return HoldsSecret(bytes, secrets_); }

    // A sink call has begun: from here a call on a thread that is in none is outside a sink call.
    std::atomic<bool> sinkCalled{false};

private:
    std::FILE *file_;
    Secrets secrets_;
    SRWLOCK lock_ = SRWLOCK_INIT;
};

namespace {

// Sink calls in progress on this thread.
thread_local int sinkDepth = 0;

// An environment variable of the live environment; empty when it is not set.
std::string environment(const char *name) {
    std::string value(256, '\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableA(name, &value[0], static_cast<DWORD>(value.size()));
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

bool readFile(const std::string &path, std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    const bool read = !std::ferror(f);
    std::fclose(f);
    return read;
}

void notRecorded(const std::string &why) {
    std::fprintf(stderr, "%s; the session is not recorded\n", why.c_str());
    std::fflush(stderr);
}

// The secrets of the recording at `path`: the file ORVANE_SECRETS names, else PATH.secrets when it
// exists. False (said on the standard error stream) when the file is there but cannot be used.
bool readSecrets(const std::string &path, Secrets &secrets) {
    std::string file = environment("ORVANE_SECRETS");
    if (file.empty()) {
        file = path + ".secrets";
        if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    }
    std::string text;
    if (!readFile(file, text)) {
        notRecorded("ORVANE_SECRETS: cannot read \"" + file + "\"");
        return false;
    }
    const std::vector<ovscenario::Problem> problems = ovscenario::ParseSecrets(text, secrets);
    if (!problems.empty()) {
        notRecorded(ovscenario::ProblemText(file, problems[0]));
        return false;
    }
    return true;
}

// The file name of `module` without its folders.
std::string moduleName(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    const std::string full(path, n < MAX_PATH ? n : 0);
    const size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

}  // namespace

void Start(HMODULE module) {
    static bool started = false;
    if (started) return;
    started = true;
    const std::string path = environment("ORVANE_RECORD");
    if (path.empty()) return;
    Secrets secrets;
    if (!readSecrets(path, secrets)) return;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        notRecorded("ORVANE_RECORD: cannot open \"" + path + "\" for writing");
        return;
    }
    Active = new (std::nothrow) Recorder(file, std::move(secrets));
    if (!Active) {
        std::fclose(file);
        return;
    }
    const std::string name = moduleName(module);
    Active->write("# recorded by the Orvane client runtime: a session of " +
                  ovscenario::Quoted(name.data(), name.size(), false, Active->secrets()) +
                  "; replay it with ovrun and this file as the scenario");
}

void RecordCall(int iface, int slot, const uintptr_t *words, HRESULT hr) {
    const ovmethods::Method *m = ovmethods::Find(iface, slot);
    if (!Active || !m) return;
    std::string line = ExpectLine(*m, words, static_cast<uint32_t>(hr), Active->secrets());
    if (sinkDepth == 0 && Active->sinkCalled) line += "  # outside a sink call";
    Active->write(line);
}

void SinkScope::begin(ovscenario::Call call, std::initializer_list<long> numbers, const char *text) {
    ovscenario::Step step;
    ovscenario::SinkCall &c = step.call;
    c.call = call;
    int n = 0;
    for (long number : numbers) c.args[n++] = static_cast<int32_t>(number);
    if (call == ovscenario::Call::kGetResource && text && IS_INTRESOURCE(text)) {
        c.nameIsNumber = true;
        c.nameNumber = static_cast<int32_t>(reinterpret_cast<uintptr_t>(text));
    } else if (text) {
        ovscenario::Text &t = call == ovscenario::Call::kGetResource ? c.name : c.text;
        t.null = false;
        t.bytes = text;
    }
    fileName_ = call == ovscenario::Call::kGetResource && c.args[0] == 0;
    Active->sinkCalled = true;
    Active->write(ovscenario::StepText(step, Active->secrets()));
    ++sinkDepth;
    began_ = true;
}

void SinkScope::end() { --sinkDepth; }

void SinkScope::writeReturns(HRESULT hr, const ByteList *bytes) const {
    const uint32_t result = static_cast<uint32_t>(hr);
    if (!bytes || FAILED(hr)) {
        Active->write(ReturnsLine(result, nullptr));
        return;
    }
    // The bytes are numbers, in which no placeholder can stand: bytes that hold a secret are left out, and
    // so is the module's file name, which names a place on the recording's machine only.
    const std::string held = bytes->items ? std::string(reinterpret_cast<const char *>(bytes->items), bytes->count) : "";
    if (fileName_) {
        Active->write(ReturnsLine(result, nullptr) + "  # the module's file name: not written");
    } else if (Active->holdsSecret(held)) {
        Active->write(ReturnsLine(result, nullptr) + "  # the bytes hold a secret: not written");
    } else {
        const ovscenario::Value value = ValueOf(ovmethods::kByteList, bytes);
        Active->write(ReturnsLine(result, &value));
    }
}

void SinkReleased() {
    if (Active && !SessionDisconnecting) Active->write("release");
}

}  // namespace ovrecord
