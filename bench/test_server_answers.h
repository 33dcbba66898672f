// The in-process test server programmed for the benchmarks: a slot's answer, and a property list to
// hand out.
#ifndef OV_BENCH_TEST_SERVER_ANSWERS_H
#define OV_BENCH_TEST_SERVER_ANSWERS_H

#include "orvane/api.h"
#include "support/test_server_registration.h"
#include "testserver/control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A property list of `count` entries of the kinds clients see most: numbers, texts and text lists.
struct SampleList {
    std::vector<PropVal> items;
    std::vector<std::string> texts;
    std::vector<char *> strings;
    PropVals list = {0, nullptr};

    explicit SampleList(int count) : items(static_cast<size_t>(count)) {
        texts.reserve(static_cast<size_t>(count));
        strings.reserve(static_cast<size_t>(count) * 2);
        for (int i = 0; i < count; ++i) texts.push_back("property text " + std::to_string(i));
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
                p.value.value.strings = {2, &strings[strings.size() - 2]};
                break;
            }
        }
        list = {static_cast<uint32_t>(count), items.data()};
    }
};

// Makes slot `slot` of interface `iface` succeed with status 0, value `value` and, when `list` is given,
// that list as its first output.
inline bool Program(int iface, int slot, const PropVals *list, int32_t value = 0) {
    auto setAnswer = reinterpret_cast<OvTestSetAnswerFn>(TestServerDll::get().proc("OvTestSetAnswer"));
    if (!setAnswer) return false;
    OvTestAnswer a = {};
    a.iface = iface;
    a.slot = slot;
    a.result = S_OK;
    a.writeStatus = 1;
    a.writeValue = 1;
    a.value = value;
    if (list) a.outputs[0] = {1, list};
    return setAnswer(&a) == 0;
}

}  // namespace bench

#endif
