/* A C program built from the installed SDK: it finds the test server's class object with
   GetClassObject, makes a server with CreateObjectInstance and calls it through the C form of
   IApiServer. Prints "com_client: ok" when every answer is the expected one. */
#include "orvane/com.h"
#include "orvane/server.h"

#include <stdio.h>

static int failures;

static void expect(int ok, const char *what, HRESULT hr) {
    if (!ok) {
        ++failures;
        printf("com_client: %s (hr 0x%08lX)\n", what, (unsigned long)hr);
    }
}

int main(void) {
    static const CLSID unknown = {0x0b5e4c71, 0x9d2a, 0x4f37, {0x8c, 0x10, 0x55, 0x6e, 0x7f, 0x80, 0x91, 0xa2}};
    IClassFactory *factory = NULL;
    IApiServer *server = NULL;
    IApiServer3 *third = NULL;
    void *none = &failures;
    int32_t status = -1;
    HRESULT hr = CoInitialize(NULL);
    expect(SUCCEEDED(hr), "CoInitialize failed", hr);

    hr = GetClassObject(&CLSID_OvTestServer, CLSCTX_INPROC_SERVER, &IID_IClassFactory, (void **)&factory);
    expect(hr == S_OK && factory != NULL, "GetClassObject gave no class factory", hr);
    if (factory) factory->lpVtbl->Release(factory);

    hr = CreateObjectInstance(&CLSID_OvTestServer, NULL, CLSCTX_INPROC_SERVER, &IID_IApiServer, (void **)&server);
    expect(hr == S_OK && server != NULL, "CreateObjectInstance gave no server", hr);
    if (server) {
        hr = server->lpVtbl->Slot24(server, "com_client: hello", &status);
        expect(hr == S_OK && status == 0, "the server's message report failed", hr);
        hr = server->lpVtbl->QueryInterface(server, &IID_IApiServer3, (void **)&third);
        expect(hr == S_OK && third != NULL, "the server lacks IApiServer3", hr);
        if (third) third->lpVtbl->Release(third);
        server->lpVtbl->Release(server);
    }

    hr = CreateObjectInstance(&unknown, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, &none);
    expect(hr == REGDB_E_CLASSNOTREG && none == NULL, "an unknown class was not refused", hr);

    CoUninitialize();
    printf("com_client: %s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
