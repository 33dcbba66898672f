#include "host/fault_report.h"

#include "host/fault_text.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Fault addresses already reported, plus 1 (0 is a free slot); once they are all taken, nothing more is.
const int kRemembered = 16;
volatile LONG remembered[kRemembered];

bool firstTime(const void *address) {
    const LONG a = static_cast<LONG>(reinterpret_cast<LONG_PTR>(address) + 1);
    for (volatile LONG &slot : remembered) {
        const LONG was = InterlockedCompareExchange(&slot, a, 0);
        if (was == 0) return true;
        if (was == a) return false;
    }
    return false;
}

// The symbol nearest before `rva` in the module file `path`, read from the disk.
bool symbolOf(const char *path, uint32_t rva, char *name, uint32_t *offset) {
    bool found = false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(file, nullptr);
    HANDLE mapping = size && size != INVALID_FILE_SIZE ? CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr)
                                                       : nullptr;
    if (mapping) {
        if (const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
            found = ovhost::NearestSymbol(static_cast<const unsigned char *>(view), size, rva, name,
                                          ovhost::kSymbolCapacity, offset);
            UnmapViewOfFile(view);
        }
        CloseHandle(mapping);
    }
    CloseHandle(file);
    return found;
}

void writeError(const char *text, size_t length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

// Whether `name`, a symbol of `module`, is RaiseException ("@16" may follow) of the system's library
// that holds it (kernelbase.dll since Windows 7; kernel32.dll before).
bool isRaiseException(HMODULE module, const char *name) {
    const size_t n = sizeof "RaiseException" - 1;
    return module && (module == GetModuleHandleA("kernelbase.dll") || module == GetModuleHandleA("kernel32.dll")) &&
           name && std::strncmp(name, "RaiseException", n) == 0 && (name[n] == '\0' || name[n] == '@');
}

void report(DWORD code, const void *address) {
    char path[MAX_PATH] = "";
    char symbol[ovhost::kSymbolCapacity];
    uint32_t symbolOffset = 0;
    const char *module = nullptr;
    const char *name = nullptr;
    uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    HMODULE holder = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &holder) &&
        GetModuleFileNameA(holder, path, sizeof path) > 0) {
        offset -= static_cast<uint32_t>(reinterpret_cast<uintptr_t>(holder));
        module = path;
        for (const char *p = path; *p; ++p)
            if (*p == '\\' || *p == '/') module = p + 1;
        if (symbolOf(path, offset, symbol, &symbolOffset)) name = symbol;
        // A processor's fault raised by software is a copy: COM's stub under Wine raises the fault it
        // caught in a call once more.
        if (ovhost::IsProcessorFault(code) && isRaiseException(holder, name)) return;
    }
    char line[MAX_PATH + ovhost::kSymbolCapacity + 96];
    const size_t length = ovhost::FaultLine(line, sizeof line, code, module, offset, name, symbolOffset);
    // Straight to the handle: the C library's stream may be what faulted.
    writeError(line, length);
}

LONG CALLBACK onException(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *r = info->ExceptionRecord;
    if (ovhost::IsFatalFault(r->ExceptionCode) && firstTime(r->ExceptionAddress))
        report(r->ExceptionCode, r->ExceptionAddress);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A fault that nothing handled: the process ends with the fault's code, as on Windows. (Wine would start
// its debugger and, after a stack overflow, end the process with 0 or 1.)
LONG WINAPI onUnhandled(EXCEPTION_POINTERS *info) {
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The C library's abort() says this only on a console; ovhost has none. Through the stream, after what
// it holds (assert's message); the library then ends the process (exit code 3).
void onAbort(int) {
    std::fputs("abnormal program termination\n", stderr);
    std::fflush(stderr);
}

}  // namespace

bool InstallFaultReport() {
    std::signal(SIGABRT, &onAbort);
    SetUnhandledExceptionFilter(&onUnhandled);
    return AddVectoredExceptionHandler(1, &onException) != nullptr;
}
