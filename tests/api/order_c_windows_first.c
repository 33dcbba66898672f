/* A client in C99 that includes the API header after <windows.h>. */
#include <windows.h>
#include "orvane/api.h"

#include <string.h>

#ifdef SetProp
#error "SetProp is still the window-property macro"
#endif

/* The window-property functions stay reachable under their own names. */
static BOOL (WINAPI *const windowSetProp)(HWND, LPCSTR, HANDLE) = SetPropA;

PropVals order_c_windows_first(void) {
    void (Q_API *const apiSetProp)(PropVals *, int, const TypedVal *) = SetProp;
    PropVals list = {0, NULL};
    TypedVal v;
    memset(&v, 0, sizeof v);
    v.type = 2;
    v.value.word[0] = 42;
    SetProp(&list, 7, &v);
    apiSetProp(&list, 8, &v);
    (void)windowSetProp;
    SetPropString(&list, 9, "c windows_first");
    return list;
}
