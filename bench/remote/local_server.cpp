#include "local_server.h"

#include "ovtestctl.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

IOvTestControl *control = nullptr;
CLSID serverClass = {};
std::string scenarioPath;

std::string winPath(const char *unixPath) {
    std::string path = std::string("Z:") + unixPath;
    for (char &c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string guidText(const GUID &guid) {
    wchar_t wide[64];
    char text[64];
    if (!StringFromGUID2(guid, wide, 64) || !WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr))
        return std::string();
    return text;
}

DWORD run(const std::string &path, const std::string &arguments) {
    std::string command = "\"" + path + "\" " + arguments;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

bool fail(const char *what) {
    std::fprintf(stderr, "bench_remote: %s\n", what);
    return false;
}

}  // namespace

bool StartLocalServer(const std::string &scenario, CLSID *clsid) {
    HMODULE dll = LoadLibraryA(winPath(OVPROXY_PATH).c_str());
    auto reg = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE *)(void)>(
                         reinterpret_cast<void *>(GetProcAddress(dll, "DllRegisterServer")))
                   : nullptr;
    if (!reg || FAILED(reg())) return fail("the proxy/stub DLL cannot be registered");
    if (FAILED(CoCreateGuid(&serverClass))) return fail("no class identifier");
    if (run(winPath(OVTESTSRV_EXE_PATH), "/Class " + guidText(serverClass) + " /RegServer") != 0)
        return fail("the local server cannot be registered");
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    scenarioPath = std::string(dir) + "bench_remote.scn";
    {
        std::ofstream f(scenarioPath, std::ios::binary | std::ios::trunc);
        f << scenario;
        if (!f) return fail("the scenario cannot be written");
    }
    // The server inherits this environment.
    SetEnvironmentVariableA("OVTESTSRV_SCENARIO", scenarioPath.c_str());
    SetEnvironmentVariableA("OVTESTSRV_LOG", nullptr);
    if (FAILED(CoGetClassObject(serverClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IOvTestControl,
                                reinterpret_cast<void **>(&control))))
        return fail("the local server does not start");
    control->SetRecording(0);
    *clsid = serverClass;
    return true;
}

void StopLocalServer() {
    if (control) control->Release();
    control = nullptr;
    if (!scenarioPath.empty()) DeleteFileA(scenarioPath.c_str());
    run(winPath(OVTESTSRV_EXE_PATH), "/Class " + guidText(serverClass) + " /UnregServer");
}
