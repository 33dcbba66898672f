/* Calls through the C form of the server interfaces, for the test that both forms share one layout. */
#include "orvane/server.h"

HRESULT c_register_client(IApiServer *server, IUnknown *sink, struct PropVals *info) {
    return server->lpVtbl->RegisterClient(server, sink, API_VERSION, info);
}

HRESULT c_query(IApiServer *server, REFIID iid, void **out) {
    return server->lpVtbl->QueryInterface(server, iid, out);
}

ULONG c_add_ref(IApiServer *server) { return server->lpVtbl->AddRef(server); }

ULONG c_release(IApiServer *server) { return server->lpVtbl->Release(server); }
