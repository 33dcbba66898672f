// ovhost's server watch on its own: the loss of the server's process is found and reported on the
// loop's thread while that thread waits in COM's modal loop for an outgoing call (as the entry point's
// calls do), where no timer message is dispatched.
#include "host/server_watch.h"
#include "remote_server.h"

#include "orvane/server.h"

#include <gtest/gtest.h>

namespace {

HANDLE lostEvent = nullptr;
HRESULT lostFailure = S_OK;
DWORD lostThread = 0;

void lost(HRESULT failure) {
    lostFailure = failure;
    lostThread = GetCurrentThreadId();
    SetEvent(lostEvent);
}

// An object of the multithreaded apartment whose Read ends the server's process and then waits until
// the loss has been reported (S_OK) or 30 s have passed (S_FALSE).
class KillingStream final : public ISequentialStream {
public:
    explicit KillingStream(HANDLE server) : server_(server) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ISequentialStream)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<ISequentialStream *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
    HRESULT STDMETHODCALLTYPE Read(void *, ULONG, ULONG *read) override {
        if (read) *read = 0;
        TerminateProcess(server_, 3);
        WaitForSingleObject(server_, 30000);
        return WaitForSingleObject(lostEvent, 30000) == WAIT_OBJECT_0 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }

private:
    LONG refs_ = 1;
    HANDLE server_;
};

struct Apartment {
    KillingStream *object;
    IStream *marshalled = nullptr;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

// Offers the object from the multithreaded apartment until `done`.
DWORD WINAPI offer(void *arg) {
    Apartment &a = *static_cast<Apartment *>(arg);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoMarshalInterThreadInterfaceInStream(IID_ISequentialStream, a.object, &a.marshalled);
    SetEvent(a.ready);
    WaitForSingleObject(a.done, INFINITE);
    CoUninitialize();
    return 0;
}

TEST(ServerWatch, ReportsALossWhileTheLoopThreadWaitsInACall) {
    LocalServer server;  // of its own: it goes
    ASSERT_TRUE(server.ready());
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, server.processId());
    ASSERT_NE(process, nullptr);
    IUnknown *proxy = nullptr;
    ASSERT_EQ(CoCreateInstance(server.clsid(), nullptr, CLSCTX_LOCAL_SERVER, IID_IApiServer,
                               reinterpret_cast<void **>(&proxy)),
              S_OK);
    lostEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    ServerWatch watch;
    ASSERT_TRUE(watch.start(proxy, IID_IApiServer, &lost));
    KillingStream object(process);
    Apartment apartment{&object};
    HANDLE thread = CreateThread(nullptr, 0, &offer, &apartment, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(apartment.ready, 10000), WAIT_OBJECT_0);
    ISequentialStream *stream = nullptr;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(apartment.marshalled, IID_ISequentialStream,
                                             reinterpret_cast<void **>(&stream)),
              S_OK);

    char byte;
    EXPECT_EQ(stream->Read(&byte, 1, nullptr), S_OK) << "the loss was not reported during the call";
    EXPECT_TRUE(ServerWatch::IsProcessGone(lostFailure)) << std::hex << lostFailure;
    EXPECT_EQ(lostThread, GetCurrentThreadId());
    EXPECT_EQ(watch.failure(), lostFailure);
    EXPECT_EQ(watch.checkNow(), lostFailure) << "a loss is reported once and stays";

    stream->Release();
    SetEvent(apartment.done);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    watch.stop();
    proxy->Release();  // fails quietly: the server is gone
    CloseHandle(process);
    CloseHandle(lostEvent);
}

// A server that is there: checkNow asks it and finds nothing, and nothing is reported. An object of
// this process is not watched.
TEST(ServerWatch, FindsNothingWhileTheServerIsThere) {
    LocalServer server;
    ASSERT_TRUE(server.ready());
    IUnknown *proxy = nullptr;
    ASSERT_EQ(CoCreateInstance(server.clsid(), nullptr, CLSCTX_LOCAL_SERVER, IID_IApiServer,
                               reinterpret_cast<void **>(&proxy)),
              S_OK);
    lostFailure = S_OK;
    ServerWatch watch;
    ASSERT_TRUE(watch.start(proxy, IID_IApiServer, &lost));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(watch.checkNow(), S_OK);
    watch.stop();
    EXPECT_EQ(lostFailure, S_OK);
    proxy->Release();

    KillingStream local(nullptr);
    EXPECT_FALSE(watch.start(&local, IID_ISequentialStream, &lost));
}

}  // namespace
