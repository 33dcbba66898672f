// A client module that keeps the lifetime object and lets it go later, from a timer.
#include <windows.h>

#include <cstdio>

namespace {

IUnknown *Lifetime = nullptr;
UINT_PTR Timer = 0;

void CALLBACK release(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, Timer);
    std::fputs("released\n", stderr);
    std::fflush(stderr);
    IUnknown *held = Lifetime;
    Lifetime = nullptr;
    if (held) held->Release();
}

}  // namespace

extern "C" int WINAPI Q_ApiClientInit(HINSTANCE, IUnknown *, IUnknown *lifetime, void *) {
    if (!lifetime) return -1;
    Lifetime = lifetime;
    Lifetime->AddRef();
    Timer = SetTimer(nullptr, 0, 100, &release);
    std::fputs(Timer ? "kept\n" : "no timer\n", stderr);
    std::fflush(stderr);
    return 0;
}
