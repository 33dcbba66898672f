/*
 * Brings up a COM server in a process of its own and takes it down again. StartLocalServer
 * registers the proxy/stub DLL and then the server under a new class identifier, writes the
 * scenario file, puts its path in the environment and only then asks COM for the class object,
 * which launches the server. The control pointer, class and file path stay in file-level
 * variables, from which StopLocalServer releases, deletes and unregisters.
 */
#include "local_server.h"

#include "ovtestctl.h"
#include "support/win_program.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

IOvTestControl *control = nullptr;
CLSID serverClass = {};
std::string scenarioPath;

bool fail(const char *what) {
    std::fprintf(stderr, "bench_remote: %s\n", what);
    return false;
}

}  // namespace

bool StartLocalServer(const std::string &scenario, CLSID *clsid) {
    HMODULE dll = LoadLibraryA(WinPath(OVPROXY_PATH).c_str());
    // Cast by way of void *, because GetProcAddress returns a generic function type.
    auto reg = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE *)(void)>(
                         reinterpret_cast<void *>(GetProcAddress(dll, "DllRegisterServer")))
                   : nullptr;
    if (!reg || FAILED(reg())) return fail("the proxy/stub DLL cannot be registered");
    if (FAILED(CoCreateGuid(&serverClass))) return fail("no class identifier");
    if (RunProgram(WinPath(OVTESTSRV_EXE_PATH), "/Class " + GuidText(serverClass) + " /RegServer") != 0)
        return fail("the local server cannot be registered");
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    scenarioPath = std::string(dir) + "bench_remote.scn";
    {
        // The inner scope closes the file before the server is launched.
        std::ofstream f(scenarioPath, std::ios::binary | std::ios::trunc);
        f << scenario;
        if (!f) return fail("the scenario cannot be written");
    }
    // The server inherits this environment.
    SetEnvironmentVariableA("OVTESTSRV_SCENARIO", scenarioPath.c_str());
    // A null value removes the variable, so a setting from the calling shell does not reach the
    // server.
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
    // An empty path means that the start never got as far as the file.
    if (!scenarioPath.empty()) DeleteFileA(scenarioPath.c_str());
    RunProgram(WinPath(OVTESTSRV_EXE_PATH), "/Class " + GuidText(serverClass) + " /UnregServer");
}
