// Proxy calls into the local test server, in another process, against the raw COM call of the same
// method through the same marshalling followed by the same copy and release work written out by hand:
// what the runtime adds to a call that crosses processes. Also prints how many calls a second go across.
#include "bench.h"
#include "local_server.h"
#include "orvane/proxies.h"
#include "orvane/server.h"
#include "orvane/util.h"
#include "proxies/direct_calls.h"
#include "session/session.h"

#include <objbase.h>

#include <cstdio>
#include <string>

namespace {

// IApiServer slot 83 answers a property list of 100 entries of the kinds clients see most: numbers,
// texts and text lists.
std::string scenario() {
    std::string list;
    for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(i + 1), text = "\"property text " + std::to_string(i) + "\"";
        switch (i % 3) {
        case 0: list += " {" + n + " 1 " + std::to_string(i) + "}"; break;
        case 1: list += " {" + n + " 3 " + text + "}"; break;
        default: list += " {" + n + " 6 [" + text + " " + text + "]}"; break;
        }
    }
    return "answer IApiServer.7 status=0\nanswer IApiServer.83 out1=PropVals[" + list + "]\n";
}

using namespace byhand;

// Calls a second of `call`, over about half a second.
template <typename Call> double callsPerSecond(Call call) {
    long n = 0;
    const double start = bench::now();
    double elapsed = 0;
    while ((elapsed = bench::now() - start) < 0.5) {
        call();
        ++n;
    }
    return double(n) / elapsed;
}

}  // namespace

int main() {
    CLSID clsid;
    if (FAILED(CoInitialize(nullptr)) || !StartLocalServer(scenario(), &clsid)) return 1;
    ApiServer = ConnectServer(nullptr, &clsid);
    if (!ApiServer) {
        std::fprintf(stderr, "bench_remote: no local server\n");
        StopLocalServer();
        return 1;
    }
    PropVals check = Q_Api1Slot83(1, 2);
    const bool answered = check.count == 100;
    ReleasePropVals(&check, ApiMemRelease);
    if (!answered) {
        std::fprintf(stderr, "bench_remote: the server does not answer the list\n");
        ReleaseServerInterfaces();
        StopLocalServer();
        return 1;
    }

    bench::header("Proxies across processes against the raw COM call with the same work written out");
    compareStatus("family C: IApiServer slot 7, other process", 1.05, 20);
    compareList("family M: slot 83, 100 entries, other process", 1.05, 2);

    const double c = callsPerSecond([] { bench::keep(Q_Api1Slot7(1)); });
    const double m = callsPerSecond([] {
        PropVals list = Q_Api1Slot83(1, 2);
        bench::keep(list.count);
        ReleasePropVals(&list, ApiMemRelease);
    });
    std::printf("calls a second across processes: family C %.0f, family M with 100 entries %.0f\n", c, m);
    std::fflush(stdout);

    ReleaseServerInterfaces();
    StopLocalServer();
    CoUninitialize();
    return 0;
}
