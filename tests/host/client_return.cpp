// A client module whose entry point returns at once and keeps nothing.
#include <windows.h>

extern "C" int WINAPI Q_ApiClientInit(HINSTANCE, IUnknown *, IUnknown *, void *) { return 0; }
