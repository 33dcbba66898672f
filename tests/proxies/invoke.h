// Calls any proxy from data: its inputs come from an array, its destinations (the string pointer of
// family J, the PropVals pointer of family Q, the StringList records of family R) from a record, and its
// result comes back as bytes. One entry per method, in the order of the method table.
#ifndef OV_TESTS_PROXIES_INVOKE_H
#define OV_TESTS_PROXIES_INVOKE_H

#include "proxies/method_table.h"
#include "orvane/proxies.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

struct CallArgs {
    uint32_t inputs[ovmethods::kMaxParams] = {};
    char **text = nullptr;          // family J
    PropVals **result = nullptr;    // family Q
    StringList *lists = nullptr;    // family R: as many as the proxy takes
};

struct Outcome {
    unsigned char bytes[32] = {};
    size_t size = 0;  // 0 for a proxy that returns nothing
    template <typename T> T as() const {
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
};

typedef Outcome (*Invoker)(const CallArgs &args);

namespace invoke_detail {

template <typename T> constexpr bool kIsList = std::is_same_v<T, StringList *>;
template <typename T>
constexpr bool kIsDestination = std::is_same_v<T, char **> || std::is_same_v<T, PropVals **> || kIsList<T>;

// Where the argument at each position comes from: the count of inputs and of lists before it.
template <typename... A> struct Positions {
    static constexpr bool destination[] = {kIsDestination<A>..., false};
    static constexpr bool list[] = {kIsList<A>..., false};
    static constexpr int input(size_t at) {
        int n = 0;
        for (size_t i = 0; i < at; ++i) n += destination[i] ? 0 : 1;
        return n;
    }
    static constexpr int listIndex(size_t at) {
        int n = 0;
        for (size_t i = 0; i < at; ++i) n += list[i] ? 1 : 0;
        return n;
    }
};

template <typename T> T argument(const CallArgs &c, int input, int list) {
    if constexpr (std::is_same_v<T, char **>)
        return c.text;
    else if constexpr (std::is_same_v<T, PropVals **>)
        return c.result;
    else if constexpr (kIsList<T>)
        return &c.lists[list];
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<uintptr_t>(c.inputs[input]));
    else
        return static_cast<T>(c.inputs[input]);
}

template <typename R, typename... A, size_t... I>
Outcome call(R (*proxy)(A...), const CallArgs &c, std::index_sequence<I...>) {
    using P = Positions<A...>;
    Outcome o;
    if constexpr (std::is_void_v<R>) {
        proxy(argument<A>(c, P::input(I), P::listIndex(I))...);
    } else {
        const R r = proxy(argument<A>(c, P::input(I), P::listIndex(I))...);
        static_assert(sizeof r <= sizeof o.bytes, "result fits");
        std::memcpy(o.bytes, &r, sizeof r);
        o.size = sizeof r;
    }
    (void)c;
    return o;
}

template <typename R, typename... A> constexpr size_t arity(R (*)(A...)) { return sizeof...(A); }

template <auto Proxy> Outcome invoke(const CallArgs &c) {
    return call(Proxy, c, std::make_index_sequence<arity(Proxy)>());
}

}  // namespace invoke_detail

inline constexpr Invoker kInvokers[] = {
#define OV_METHOD(iface, slot, family, failure, name, proxy, params) &invoke_detail::invoke<&proxy>,
#include "proxies/method_table.inc"
#undef OV_METHOD
};
static_assert(sizeof kInvokers / sizeof kInvokers[0] == ovmethods::kMethodCount, "one invoker per method");

#endif
