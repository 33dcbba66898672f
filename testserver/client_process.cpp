#include "testserver/client_process.h"

#include <winternl.h>

namespace ovtest {

namespace {

typedef NTSTATUS(NTAPI *QueryInformationProcessFn)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

// The creator's process number, from the kernel's basic information of this process; 0 for none.
DWORD creatorId() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto query = ntdll ? reinterpret_cast<QueryInformationProcessFn>(
                             reinterpret_cast<void *>(GetProcAddress(ntdll, "NtQueryInformationProcess")))
                       : nullptr;
    if (!query) return 0;
    PROCESS_BASIC_INFORMATION info = {};
    if (query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0) return 0;
    return static_cast<DWORD>(info.InheritedFromUniqueProcessId);
}

ULONGLONG creationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

Creator OpenCreatorProcess(HANDLE &process) {
    process = nullptr;
    const DWORD id = creatorId();
    if (id == 0) return Creator::kNone;
    HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!opened) return Creator::kEnded;
    const ULONGLONG created = creationTime(opened);
    if (created == 0 || created > creationTime(GetCurrentProcess())) {
        CloseHandle(opened);
        return Creator::kEnded;
    }
    process = opened;
    return Creator::kRunning;
}

}  // namespace ovtest
