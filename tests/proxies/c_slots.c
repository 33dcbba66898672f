/* Calls through the C form of the server interfaces: the last slot of each, for the test that the C and
   C++ forms share one layout. */
#include "orvane/api.h"
#include "orvane/server.h"

HRESULT c_call_last_slots(IApiServer *s1, IApiServer2 *s2, IApiServer3 *s3) {
    int32_t status = -1, value = 0;
    PropVals list = {0, 0};
    HRESULT hr = s1->lpVtbl->Slot164(s1, 1, 2, 3, 4, 5, &status, &value);
    if (SUCCEEDED(hr)) hr = s2->lpVtbl->Slot14(s2, 6, &status, &value);
    if (SUCCEEDED(hr)) hr = s3->lpVtbl->Slot3(s3, 7, 8, &list, &status);
    if (SUCCEEDED(hr)) hr = s1->lpVtbl->Slot78(s1, 9, 10, &status);
    return hr;
}
