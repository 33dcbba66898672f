// The proxies: the call convention of each family as one template, and every proxy as one call of its
// family's template (proxies_gen.inc, generated from the server's method table).
#include "orvane/proxies.h"

#include "orvane/server.h"
#include "orvane/util.h"
#include "session/session.h"
#include "util/heap_check.h"

#include <objbase.h>

#include <cstddef>
#include <utility>

namespace ovproxy {
namespace {

// The copy and release routines of each kind of output that points to server memory.
template <class T> struct Kind;
template <> struct Kind<char *> {
    static constexpr auto copy = CopyString;
    static constexpr auto release = ReleaseString;
};
#define OV_KIND(T)                                   \
    template <> struct Kind<T> {                     \
        static constexpr auto copy = Copy##T;        \
        static constexpr auto release = Release##T;  \
    }
OV_KIND(StringList);
OV_KIND(Word32List);
OV_KIND(PairList);
OV_KIND(ByteList);
OV_KIND(QuadList);
OV_KIND(TextRecList);
OV_KIND(LabelRecList);
OV_KIND(GroupRecList);
OV_KIND(TaggedItemList);
OV_KIND(TypedVal);
OV_KIND(PropVal);
OV_KIND(PropVals);
#undef OV_KIND

// Calls the method with the arguments in the server's order, or, without the interface, makes no call.
template <auto Method, class I, class... Args> HRESULT invoke(I *server, Args... args) {
    return server ? (server->*Method)(args...) : E_NOINTERFACE;
}

// The end of a failed call: the error number from the result code, and the family's failure value.
template <class T> T failed(HRESULT hr, T failure) {
    SetErrnoFromResult(hr);
    return failure;
}

// A non-zero status is the error number.
void storeStatus(int32_t status) {
    if (status != 0) ApiErrno = status;
}

// Releases a server output, unless the server keeps its memory.
template <class T> void releaseServer(T *server) {
    if (!KeepServerMemory) Kind<T>::release(server, CoTaskMemFree);
}

// Copies a server output into the caller's memory, then releases the server's.
template <class T> void takeOver(T *client, T *server) {
    Kind<T>::copy(client, server, ApiMemAlloc);
    releaseServer(server);
}

// ---- Plain results ---------------------------------------------------------------------------------

template <auto Method, class I, class... In> void A(I *server, In... in) {
    SetErrnoFromResult(invoke<Method>(server, in...));
}

template <auto Method, int32_t Failure, class I, class... In> int32_t B(I *server, In... in) {
    int32_t value = 0;
    const HRESULT hr = invoke<Method>(server, in..., &value);
    if (FAILED(hr)) return failed(hr, Failure);
    return value;
}

template <auto Method, class I, class... In> int32_t C(I *server, In... in) {
    int32_t status = -1;
    const HRESULT hr = invoke<Method>(server, in..., &status);
    if (FAILED(hr)) return failed(hr, status);
    storeStatus(status);
    return status;
}

template <auto Method, class I, class... In> void D(I *server, In... in) { C<Method>(server, in...); }

template <auto Method, class I, class... In> int32_t E(I *server, In... in) {
    int32_t status = -1;
    int32_t value = 0;
    const HRESULT hr = invoke<Method>(server, in..., &status, &value);
    if (FAILED(hr)) return failed(hr, 0);
    storeStatus(status);
    return status == 0 ? value : 0;
}

template <auto Method, class I, class... In> int32_t F(I *server, In... in) {
    int32_t status = -1;
    const HRESULT hr = invoke<Method>(server, in..., &status);
    if (FAILED(hr)) return failed(hr, 0);
    storeStatus(status);
    return status == 0 ? 1 : 0;
}

// The status comes first and is not preset.
template <auto Method, class I, class... In> int32_t G(I *server, In... in) {
    int32_t status = 0;
    const HRESULT hr = invoke<Method>(server, &status, in...);
    if (FAILED(hr)) return failed(hr, -1);
    return status == 0 ? 0 : -1;
}

template <class Record, auto Method, class I, class... In> Record H(I *server, In... in) {
    int32_t status = -1;
    Record record = {};
    const HRESULT hr = invoke<Method>(server, in..., &status, &record);
    if (FAILED(hr)) return failed(hr, Record{});
    storeStatus(status);
    return status == 0 ? record : Record{};
}

// ---- Copied results --------------------------------------------------------------------------------

// Each template of these families takes the proxy's site first: the place of the blocks it hands out and
// releases while the checking heap is on (util/heap_check.h).

// The text reaches the caller whatever the status; the status is not preset and not stored.
template <auto Method, class I, class... In> int32_t J(ovheap::Site site, I *server, char **text, In... in) {
    const ovheap::Scope scope(site);
    int32_t status = 0;
    char *serverText = nullptr;
    const HRESULT hr = invoke<Method>(server, &status, &serverText, in...);
    if (FAILED(hr)) return failed(hr, -1);
    takeOver(text, &serverText);
    return status == 0 ? 0 : -1;
}

// Families K, M and P: the copy for status 0; for another status the server's output is released and
// nothing is handed out.
template <class Out, auto Method, class I, class... In> Out M(ovheap::Site site, I *server, In... in) {
    const ovheap::Scope scope(site);
    int32_t status = -1;
    Out out = {};
    const HRESULT hr = invoke<Method>(server, in..., &status, &out);
    if (FAILED(hr)) return failed(hr, Out{});
    if (status != 0) {
        releaseServer(&out);
        ApiErrno = status;
        return Out{};
    }
    Out copy;
    takeOver(&copy, &out);
    return copy;
}
template <class Out, auto Method, class I, class... In> Out K(ovheap::Site site, I *server, In... in) {
    return M<Out, Method>(site, server, in...);
}
template <class Out, auto Method, class I, class... In> Out P(ovheap::Site site, I *server, In... in) {
    return M<Out, Method>(site, server, in...);
}

// Families L and N: no inputs, no status.
template <class Out, auto Method, class I> Out N(ovheap::Site site, I *server) {
    const ovheap::Scope scope(site);
    Out out = {};
    const HRESULT hr = invoke<Method>(server, &out);
    if (FAILED(hr)) return failed(hr, Out{});
    Out copy;
    takeOver(&copy, &out);
    return copy;
}
template <class Out, auto Method, class I> Out L(ovheap::Site site, I *server) { return N<Out, Method>(site, server); }

// Family Q: the list the caller's pointer points to is released, the server's list is copied into the
// operation's own result record (one per method), and the caller's pointer is set to that record. The
// record's blocks are the runtime's own until the next call: the checking heap does not count them as
// leaks.
template <auto Method> void deliver(PropVals **result, PropVals *server) {
    static PropVals record;
    if (*result) ReleasePropVals(*result, ApiMemRelease);
    {
        const ovheap::Holding holding;
        takeOver(&record, server);
    }
    *result = &record;
}

// IApiServer slots 32, 33, 37: inputs, status, value, list; the value is returned.
template <auto Method, class I, class... In>
int32_t QValue(ovheap::Site site, I *server, PropVals **result, In... in) {
    const ovheap::Scope scope(site);
    int32_t status = -1;
    int32_t value = 0;
    PropVals list = {};
    const HRESULT hr = invoke<Method>(server, in..., &status, &value, &list);
    if (FAILED(hr)) return failed(hr, 0);
    deliver<Method>(result, &list);
    storeStatus(status);
    return status == 0 ? value : 0;
}

// IApiServer slot 55: inputs, status, list; the status is returned.
template <auto Method, class I, class... In>
int32_t QStatus(ovheap::Site site, I *server, PropVals **result, In... in) {
    const ovheap::Scope scope(site);
    int32_t status = -1;
    PropVals list = {};
    const HRESULT hr = invoke<Method>(server, in..., &status, &list);
    if (FAILED(hr)) return failed(hr, status);
    deliver<Method>(result, &list);
    storeStatus(status);
    return status;
}

// IApiServer3 slot 3: inputs, list, status; the status is returned.
template <auto Method, class I, class... In>
int32_t QListStatus(ovheap::Site site, I *server, PropVals **result, In... in) {
    const ovheap::Scope scope(site);
    int32_t status = -1;
    PropVals list = {};
    const HRESULT hr = invoke<Method>(server, in..., &list, &status);
    if (FAILED(hr)) return failed(hr, status);
    deliver<Method>(result, &list);
    storeStatus(status);
    return status;
}

// Family R: each list reaches the caller's record, whatever the status.

// IApiServer2 slot 4: three inputs, the WordQuad, the status, the fourth input, the list.
template <auto Method, class I>
WordQuad RQuad(ovheap::Site site, I *server, StringList *list, int32_t in1, int32_t in2, int32_t in3, int32_t in4) {
    const ovheap::Scope scope(site);
    int32_t status = -1;
    WordQuad quad = {};
    StringList serverList = {};
    const HRESULT hr = invoke<Method>(server, in1, in2, in3, &quad, &status, in4, &serverList);
    if (FAILED(hr)) return failed(hr, WordQuad{});
    takeOver(list, &serverList);
    storeStatus(status);
    return status == 0 ? quad : WordQuad{};
}

template <auto Method, class I, std::size_t... Index, class... In>
HRESULT invokeLists(I *server, StringList *lists, int32_t *status, std::index_sequence<Index...>, In... in) {
    return invoke<Method>(server, in..., &lists[Index]..., status);
}

// IApiServer2 slots 6 and 10: inputs, the lists, the status; the status is returned.
template <auto Method, std::size_t Count, class I, class... In>
int32_t RStatus(ovheap::Site site, I *server, StringList *const (&lists)[Count], In... in) {
    const ovheap::Scope scope(site);
    int32_t status = -1;
    StringList serverLists[Count] = {};
    const HRESULT hr = invokeLists<Method>(server, serverLists, &status, std::make_index_sequence<Count>(), in...);
    if (FAILED(hr)) return failed(hr, status);
    for (std::size_t i = 0; i < Count; ++i) takeOver(lists[i], &serverLists[i]);
    storeStatus(status);
    return status;
}

}  // namespace
}  // namespace ovproxy

extern "C" {
#include "proxies/proxies_gen.inc"
}
