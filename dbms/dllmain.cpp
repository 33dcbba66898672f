// Entry point of ovdbms32.dll: the allocator is set up on process attach; nothing is torn down.
#include "orvane/dbms.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) PoolInit();
    return TRUE;
}
