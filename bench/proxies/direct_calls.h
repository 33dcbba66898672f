// What the proxies do around a call, written out by hand: the reference bodies of the proxy benchmarks,
// in process and across processes alike.
#ifndef OV_BENCH_PROXIES_DIRECT_CALLS_H
#define OV_BENCH_PROXIES_DIRECT_CALLS_H

#include "bench.h"
#include "orvane/proxies.h"
#include "orvane/server.h"
#include "orvane/util.h"
#include "session/session.h"

#include <objbase.h>

#include <cstdint>

namespace byhand {

inline void failed(HRESULT hr) {
    if (hr < 0) ApiErrno = hr == RPC_E_SERVERCALL_RETRYLATER ? -88 : -1;
}

// IApiServer slot 7 (family C).
inline int32_t directStatus(int32_t in) {
    int32_t status = -1;
    const HRESULT hr = ApiServer ? ApiServer->Slot7(in, &status) : E_NOINTERFACE;
    if (FAILED(hr)) {
        failed(hr);
        return status;
    }
    if (status != 0) ApiErrno = status;
    return status;
}

// IApiServer slot 83 (family M): the server's list copied into the client's memory.
inline PropVals directList(int32_t in1, int32_t in2) {
    int32_t status = -1;
    PropVals server = {0, nullptr};
    const HRESULT hr = ApiServer ? ApiServer->Slot83(in1, in2, &status, &server) : E_NOINTERFACE;
    if (FAILED(hr)) {
        failed(hr);
        return PropVals{0, nullptr};
    }
    if (status != 0) {
        if (!KeepServerMemory) ReleasePropVals(&server, CoTaskMemFree);
        ApiErrno = status;
        return PropVals{0, nullptr};
    }
    PropVals copy;
    CopyPropVals(&copy, &server, ApiMemAlloc);
    if (!KeepServerMemory) ReleasePropVals(&server, CoTaskMemFree);
    return copy;
}

// Q_Api1Slot7 against directStatus, `iterations` calls a repetition.
inline double compareStatus(const char *name, double goal, long iterations) {
    return bench::compare(name, goal, iterations,
        [](long it) {
            for (long i = 0; i < it; ++i) bench::keep(Q_Api1Slot7(static_cast<int32_t>(i)));
        },
        [](long it) {
            for (long i = 0; i < it; ++i) bench::keep(directStatus(static_cast<int32_t>(i)));
        });
}

// Q_Api1Slot83 against directList, each list released, `iterations` calls a repetition.
inline double compareList(const char *name, double goal, long iterations) {
    return bench::compare(name, goal, iterations,
        [](long it) {
            for (long i = 0; i < it; ++i) {
                PropVals list = Q_Api1Slot83(1, 2);
                bench::keep(list.count);
                ReleasePropVals(&list, ApiMemRelease);
            }
        },
        [](long it) {
            for (long i = 0; i < it; ++i) {
                PropVals list = directList(1, 2);
                bench::keep(list.count);
                ReleasePropVals(&list, ApiMemRelease);
            }
        });
}

}  // namespace byhand

#endif
