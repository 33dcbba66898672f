/* The client body shared by the four include-order files. Each includes <windows.h> and the API header in
   its own order, defines ORDER_FN (the function's name) and ORDER_TAG (the text it stores), then this. */
#include <string.h>

#ifdef SetProp
#error "SetProp is still the window-property macro"
#endif

/* The window-property functions stay reachable under their own names. */
static BOOL (WINAPI *const windowSetProp)(HWND, LPCSTR, HANDLE) = SetPropA;

#ifdef __cplusplus
extern "C"
#endif
PropVals ORDER_FN(void) {
    void (Q_API *const apiSetProp)(PropVals *, int, const TypedVal *) = SetProp;
    PropVals list = {0, NULL};
    TypedVal v;
    memset(&v, 0, sizeof v);
    v.type = 2;
    v.value.word[0] = 42;
    SetProp(&list, 7, &v);
    apiSetProp(&list, 8, &v);
    (void)windowSetProp;
    SetPropString(&list, 9, ORDER_TAG);
    return list;
}
