// Proxy calls into the in-process test server against a direct call of the same method through its
// vtable followed by the same copy and release work written out by hand: what the proxy layer costs.
#include "bench.h"
#include "orvane/proxies.h"
#include "orvane/server.h"
#include "orvane/util.h"
#include "proxies/direct_calls.h"
#include "session/session.h"
#include "test_server_answers.h"

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace byhand;

// One record reused by each call: the caller gets its address and may release its contents, but
// not the record itself.
PropVals directRecord;

// On a failed call *result is left alone and 0 is returned. On a non-zero status the list is still
// replaced, but the status goes to ApiErrno and 0 is returned.
int32_t directResult(int32_t in1, int32_t in2, PropVals **result) {
    int32_t status = -1, value = 0;
    PropVals server = {0, nullptr};
    const HRESULT hr = ApiServer ? ApiServer->Slot32(in1, in2, &status, &value, &server) : E_NOINTERFACE;
    if (FAILED(hr)) {
        failed(hr);
        return 0;
    }
    // From the second call on, *result is directRecord, so the old contents have to go before the
    // copy overwrites them.
    if (*result) ReleasePropVals(*result, ApiMemRelease);
    CopyPropVals(&directRecord, &server, ApiMemAlloc);
    *result = &directRecord;
    // Only after the copy, which reads from the server's list.
    if (!KeepServerMemory) ReleasePropVals(&server, CoTaskMemFree);
    if (status != 0) ApiErrno = status;
    return status == 0 ? value : 0;
}

}  // namespace

int main() {
    if (FAILED(CoInitialize(nullptr)) || !TestServerDll::get().registered()) {
        std::fprintf(stderr, "bench_proxies: the test server cannot be loaded\n");
        return 1;
    }
    ApiServer = ConnectServer(nullptr, &CLSID_OvTestServer);
    if (!ApiServer) {
        std::fprintf(stderr, "bench_proxies: no test server\n");
        return 1;
    }
    auto setRecording = reinterpret_cast<OvTestSetRecordingFn>(TestServerDll::get().proc("OvTestSetRecording"));
    if (setRecording) setRecording(0);  // the server only answers

    const bench::SampleList hundred(100), ten(10);
    if (!bench::Program(1, 7, nullptr, 42) || !bench::Program(1, 83, &hundred.list, 42) ||
        !bench::Program(1, 32, &ten.list, 42)) {
        std::fprintf(stderr, "bench_proxies: the test server refused an answer\n");
        return 1;
    }

    bench::header("Proxies against a direct call of the same method with the same work written out");
    compareStatus("family C: IApiServer slot 7", 1.1, 200000);
    compareList("family M: slot 83, PropVals of 100 entries", 1.1, 100);
    bench::compare("family Q: slot 32, PropVals of 10 entries", 1.1, 1000,
        [](long it) {
            PropVals *result = nullptr;
            for (long i = 0; i < it; ++i) bench::keep(Q_Api1Slot32(1, 2, &result));
            if (result) ReleasePropVals(result, ApiMemRelease);
        },
        [](long it) {
            PropVals *result = nullptr;
            for (long i = 0; i < it; ++i) bench::keep(directResult(1, 2, &result));
            if (result) ReleasePropVals(result, ApiMemRelease);
        });

    ReleaseServerInterfaces();
    CoUninitialize();
    return 0;
}
