// The client's sink: each method the server calls becomes a call of one of the client's callbacks;
// Quit and GetResource are the runtime's own, and notification 75 reaches the client split into fields.
#include "session/client_session.h"
#include "session/recorder.h"
#include "session/session.h"

#include "orvane/util.h"
#include "util/heap_check.h"

#include <windows.h>

#include <cstring>
#include <new>

using ovscenario::Call;

namespace {

const DWORD kFileNameCapacity = 260;

void *Q_WINAPI taskAlloc(int size) { return CoTaskMemAlloc(static_cast<SIZE_T>(size)); }

// Calls the client with the fields of notification 75, all held in the runtime's memory meanwhile.
void notifyFields(long value, const char *text, long extra) {
    NotifyFields local = {};
    NotifyFields *fields = static_cast<NotifyFields *>(ApiMemAlloc(sizeof(NotifyFields)));
    // Without a record of its own the client still gets the fields, in one that lives on the stack.
    if (fields)
        std::memset(fields, 0, sizeof *fields);
    else
        fields = &local;
    FillNotifyFields(fields, text, &ApiMemAlloc, &ApiMemRelease);
    ClientOnNotify(Q_NOTIFY_FIELDS_NUMBER, value, reinterpret_cast<const char *>(fields), extra);
    ClearNotifyFields(fields, &ApiMemRelease);
    if (fields != &local) ApiMemRelease(fields);
}

}  // namespace

AllocFn ResourceAlloc = &taskAlloc;

ClientSink *CreateClientSinkDefault() { return new (std::nothrow) ClientSink(); }
ClientSinkFactory CreateClientSink = &CreateClientSinkDefault;

bool LoadModuleResource(HMODULE module, const char *name, int type, const void **data, DWORD *size) {
    HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(type & 0xFFFF));
    if (!found) return false;
    *size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return false;
    *data = LockResource(loaded);
    return *data != nullptr;
}

void ClientSink::InternalQueryInterface(REFIID iid, void **out) {
    if (IsEqualIID(iid, IID_IApiClientSink)) {
        *out = &part_;
        AddRef();
        return;
    }
    ComObject::InternalQueryInterface(iid, out);
}

ClientSink::~ClientSink() {
    if (SessionSink == &part_) {
        SessionSink = nullptr;
        // The checking heap's report of the session, while the message hook can still reach the server.
        ovheap::SessionEnd();
    }
    ovrecord::SinkReleased();
    ApiShutdown();
    IUnknown *lifetime = SessionLifetime;
    SessionLifetime = nullptr;
    if (lifetime) lifetime->Release();
}

HRESULT ClientSink::Part::QueryInterface(REFIID iid, void **out) { return owner->QueryInterface(iid, out); }
ULONG ClientSink::Part::AddRef() { return owner->AddRef(); }
ULONG ClientSink::Part::Release() { return owner->Release(); }

// Each method records itself while a session is recorded (session/recorder.h): its call, then its result.

HRESULT ClientSink::Part::Initialize(int code) {
    const ovrecord::SinkScope recorded(Call::kInitialize, {code});
    ClientOnInitialize(code);
    return recorded.returns(S_OK);
}

HRESULT ClientSink::Part::Quit() {
    const ovrecord::SinkScope recorded(Call::kQuit, {});
    Q_UtilShutdown();
    return recorded.returns(S_OK);
}

HRESULT ClientSink::Part::Command(int command) {
    const ovrecord::SinkScope recorded(Call::kCommand, {command});
    ClientOnCommand(command);
    return recorded.returns(S_OK);
}

HRESULT ClientSink::Part::Message(long a, long b, long c) {
    const ovrecord::SinkScope recorded(Call::kMessage, {a, b, c});
    ClientOnMessage(a, b, c);
    return recorded.returns(S_OK);
}

HRESULT ClientSink::Part::DialogEvent(long a, long b, long c) {
    const ovrecord::SinkScope recorded(Call::kDialogEvent, {a, b, c});
    ClientOnDialogEvent(a, b, c);
    return recorded.returns(S_OK);
}

HRESULT ClientSink::Part::Notify(int number, long value, const char *text, long extra) {
    const ovrecord::SinkScope recorded(Call::kNotify, {number, value, extra}, text);
    if (number == Q_NOTIFY_FIELDS_NUMBER)
        notifyFields(value, text, extra);
    else
        ClientOnNotify(number, value, text, extra);
    return recorded.returns(S_OK);
}

HRESULT ClientSink::Part::GetResource(int type, const char *name, ByteList *data) {
    const ovrecord::SinkScope recorded(Call::kGetResource, {type}, name);
    return recorded.returns(getResource(type, name, data), data);
}

HRESULT ClientSink::Part::getResource(int type, const char *name, ByteList *data) {
    if (!data) return E_POINTER;
    char fileName[kFileNameCapacity];
    const void *bytes = nullptr;
    DWORD size = 0;
    if (type == 0) {
        // The file name travels with its terminating zero; a name cut to the buffer is not the name.
        const DWORD length = GetModuleFileNameA(ClientModule, fileName, kFileNameCapacity);
        if (length == 0 || length >= kFileNameCapacity) return E_FAIL;
        bytes = fileName;
        size = length + 1;
    } else if (!LoadModuleResource(ClientModule, name, type, &bytes, &size)) {
        return E_FAIL;
    }

    const ByteList found = {size, static_cast<unsigned char *>(const_cast<void *>(bytes))};
    ByteList copy;
    CopyByteList(&copy, &found, ResourceAlloc);
    if (!copy.items && size != 0) return E_OUTOFMEMORY;
    *data = copy;
    return S_OK;
}
