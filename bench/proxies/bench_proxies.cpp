// Proxy calls into the in-process test server against a direct call of the same method through its
// vtable followed by the same copy and release work written out by hand: what the proxy layer costs.
#include "bench.h"
#include "orvane/proxies.h"
#include "orvane/server.h"
#include "orvane/util.h"
#include "proxies/direct_calls.h"
#include "session/session.h"
#include "support/test_server_registration.h"
#include "testserver/control.h"

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A property list of `count` entries of the kinds clients see most: numbers, texts and text lists.
struct SampleList {
    // The entries point into texts and strings, and list points at the entries. The object
    // therefore has to stay alive, and unmoved, for as long as its list is in use.
    std::vector<PropVal> items;
    std::vector<std::string> texts;
    std::vector<char *> strings;
    PropVals list = {0, nullptr};

    explicit SampleList(int count) : items(static_cast<size_t>(count)) {
        texts.reserve(static_cast<size_t>(count));
        // Entries keep addresses inside this vector while it still grows, so it must not
        // reallocate. At most two pointers are added per entry; for 100 entries 33 are text lists,
        // which use 66 of the 200 places.
        strings.reserve(static_cast<size_t>(count) * 2);
        for (int i = 0; i < count; ++i) texts.push_back("property text " + std::to_string(i));
        // A second loop, so that the text pointers are taken only when the texts vector has its
        // final contents.
        for (int i = 0; i < count; ++i) {
            PropVal &p = items[static_cast<size_t>(i)];
            p = PropVal{};
            p.num = i + 1;
            char *text = const_cast<char *>(texts[static_cast<size_t>(i)].c_str());
            switch (i % 3) {
            case 0:
                p.value.type = 1;
                p.value.value.word[0] = i;
                break;
            case 1:
                p.value.type = 3;
                p.value.value.text = text;
                break;
            default:
                strings.push_back(text);
                strings.push_back(text);
                p.value.type = 6;
                // Points at the two pointers just added, which are the same text twice.
                p.value.value.strings = {2, &strings[strings.size() - 2]};
                break;
            }
        }
        list = {static_cast<uint32_t>(count), items.data()};
    }
};

// Sets the answer the test server gives for one method. False when the DLL does not export the
// setter or the setter returns anything but 0; without a list the outputs stay zero.
bool program(int iface, int slot, const PropVals *list) {
    auto setAnswer = reinterpret_cast<OvTestSetAnswerFn>(TestServerDll::get().proc("OvTestSetAnswer"));
    if (!setAnswer) return false;
    OvTestAnswer a = {};
    a.iface = iface;
    a.slot = slot;
    a.result = S_OK;
    a.writeStatus = 1;
    a.writeValue = 1;
    a.value = 42;
    if (list) a.outputs[0] = {1, list};
    return setAnswer(&a) == 0;
}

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
    // A missing export is tolerated here, while a missing answer setter makes program fail.
    if (setRecording) setRecording(0);  // the server only answers

    // Declared in main so that the lists outlast the measurements that draw on them.
    const SampleList hundred(100), ten(10);
    if (!program(1, 7, nullptr) || !program(1, 83, &hundred.list) || !program(1, 32, &ten.list)) {
        std::fprintf(stderr, "bench_proxies: the test server refused an answer\n");
        return 1;
    }

    bench::header("Proxies against a direct call of the same method with the same work written out");
    compareStatus("family C: IApiServer slot 7", 1.1, 200000);
    compareList("family M: slot 83, PropVals of 100 entries", 1.1, 100);
    bench::compare("family Q: slot 32, PropVals of 10 entries", 1.1, 1000,
        [](long it) {
            // Null before the first call, then carried from call to call, so each call but the
            // first also pays for releasing the previous list. The release after the loop takes
            // the last one.
            PropVals *result = nullptr;
            for (long i = 0; i < it; ++i) bench::keep(Q_Api1Slot32(1, 2, &result));
            if (result) ReleasePropVals(result, ApiMemRelease);
        },
        [](long it) {
            PropVals *result = nullptr;
            for (long i = 0; i < it; ++i) bench::keep(directResult(1, 2, &result));
            if (result) ReleasePropVals(result, ApiMemRelease);
        });

    // Interfaces have to be released while COM is still initialised.
    ReleaseServerInterfaces();
    CoUninitialize();
    return 0;
}
