// The client module's entry point: registers the client with the server. The export directive below
// makes every module that links this object export it as "_Q_ApiClientInit@16", the name a module built
// with MSVC has; the ovclient target's link option pulls the object in.
#include "session/client_session.h"
#include "session/recorder.h"
#include "session/session.h"

#include "orvane/proxies.h"
#include "orvane/util.h"

#if defined(__GNUC__)
__asm__(".section .drectve\n\t.ascii \" -export:_Q_ApiClientInit@16=Q_ApiClientInit@16\"\n\t.text\n");
#elif defined(_MSC_VER)
#  pragma comment(linker, "/EXPORT:_Q_ApiClientInit@16=_Q_ApiClientInit@16")
#endif

namespace {

// Queries `server` for one interface into a session slot, letting go of what the slot held.
template <typename T> void queryInto(IUnknown *server, REFIID iid, T *&slot) {
    void *object = nullptr;
    if (FAILED(server->QueryInterface(iid, &object))) object = nullptr;
    T *previous = slot;
    slot = static_cast<T *>(object);
    if (previous) previous->Release();
}

}  // namespace

extern "C" int Q_WINAPI Q_ApiClientInit(HINSTANCE module, IUnknown *server, IUnknown *lifetime, PropVals *info) {
    ClientModule = module;
    ovrecord::Start(module);
    if (!server) return -1;

    queryInto(server, IID_IApiServer, ApiServer);
    queryInto(server, IID_IApiServer2, ApiServer2);
    queryInto(server, IID_IApiServer3, ApiServer3);
    if (!ApiServer) return -1;
    // Recording: from here every call of the three interfaces, the registration's too, is written.
    ovrecord::WrapServers();

    queryInto(server, IID_IApiServerExt1, ApiServerExt1);
    queryInto(server, IID_IApiServerExt2, ApiServerExt2);
    queryInto(server, IID_IApiServerExt3, ApiServerExt3);
    if (ApiServerExt1 && ApiServerExt1->Ext1First(1) == S_OK) KeepServerMemory = 1;

    ClientSink *sink = CreateClientSink();
    if (!sink) {
        // Registering a sink that is not there would leave a client that the server cannot drive.
        ApiShutdown();
        return -1;
    }
    SessionSink = sink->sink();

    PropVals local = {0, nullptr};
    const bool own_list = !info && module;
    if (own_list) {
        ReadClientInfo(module, &local);
        info = &local;
    }
    ApiServer->RegisterClient(sink->identity(), API_VERSION, info);
    if (ApiServerExt2) ApiServerExt2->Ext2First(module);
    if (own_list) FreePropVals(&local);

    Q_UtilStartup();
    SessionDone = false;
    Q_UtilSetClientModule(module);
    SessionLifetime = lifetime;
    if (lifetime) lifetime->AddRef();

    // From here only the server's references keep the sink; without any it ends the session now.
    sink->Release();

    // Last, as the runtime's output goes to the server only from here: what a callback prints while the
    // registration calls above wait is dropped.
    MessageHook = &Q_Api1Slot24;
    return ApiServer ? 0 : -1;
}
