#include "testserver/session_status.h"

#include "orvane/util.h"

#include <cstdio>

namespace ovtest {

namespace {

// What COM's stub gives back for an exception in the called object: RPC_E_SERVERFAULT (Windows), or the
// exception as RPC's fault status, as a Win32 error (Wine) or as the exception code itself (one with the
// NTSTATUS error bits, 0xC0000000, such as 0xC00000FD, or an application's 0xE0000000 codes).
const HRESULT kFaults[] = {
    RPC_E_SERVERFAULT,
    HRESULT_FROM_WIN32(ERROR_NOACCESS),       // an access violation
    HRESULT_FROM_WIN32(ERROR_STACK_OVERFLOW),
    HRESULT_FROM_WIN32(RPC_S_ADDRESS_ERROR),
    HRESULT_FROM_WIN32(RPC_S_ZERO_DIVIDE),
    HRESULT_FROM_WIN32(RPC_S_FP_DIV_ZERO),
    HRESULT_FROM_WIN32(RPC_S_FP_UNDERFLOW),
    HRESULT_FROM_WIN32(RPC_S_FP_OVERFLOW),
};
const uint32_t kExceptionBits = 0xC0000000u;

// The sink, or the process that held it, is no longer there.
const HRESULT kGone[] = {
    HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), HRESULT_FROM_WIN32(RPC_S_CALL_FAILED),
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE),    RPC_E_SERVER_DIED,
    RPC_E_SERVER_DIED_DNE,                        RPC_E_DISCONNECTED,
    CO_E_OBJNOTCONNECTED,
};

bool among(HRESULT hr, const HRESULT *codes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (codes[i] == hr) return true;
    return false;
}

void writeLine(const std::string &line) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"OVTESTSRV_STATUS", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    if (FILE *f = _wfopen(path, L"ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

}  // namespace

const char *SinkResultKind(HRESULT hr) {
    if (hr == HRESULT_FROM_WIN32(Q_FAILURE_EXCEPTION)) return "failure";
    if (among(hr, kFaults, sizeof kFaults / sizeof kFaults[0]) ||
        (static_cast<uint32_t>(hr) & kExceptionBits) == kExceptionBits)
        return "fault";
    if (among(hr, kGone, sizeof kGone / sizeof kGone[0])) return "gone";
    return "return";
}

void StatusRead(size_t steps) { writeLine("read " + std::to_string(steps)); }

void StatusInvalid() { writeLine("invalid"); }

void StatusAnswer(size_t step) { writeLine("answer " + std::to_string(step)); }

void StatusRegistered() { writeLine("registered"); }

void StatusCall(size_t step, const std::string &call) { writeLine("call " + std::to_string(step) + " " + call); }

void StatusResult(size_t step, HRESULT hr) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %lu 0x%08lX", SinkResultKind(hr), static_cast<unsigned long>(step),
                  static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    writeLine(text);
}

void StatusMismatch(size_t step, const std::string &message) { writeLine("mismatch " + std::to_string(step) + " " + message); }

void StatusEnd(size_t step) { writeLine("end " + std::to_string(step)); }

void StatusExit(const char *reason) { writeLine(std::string("exit ") + reason); }

}  // namespace ovtest
