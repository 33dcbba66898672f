// Clients that include <windows.h> before or after the API header, in C and C++, reach the API's SetProp.
#include "orvane/api.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
// The definitions come from order_client.h, which adds extern "C" when compiled as C++, so all
// four link under unmangled names. These prototypes are written by hand and must match it.
PropVals order_c_api_first(void);
PropVals order_c_windows_first(void);
PropVals order_cxx_api_first(void);
PropVals order_cxx_windows_first(void);
}

TEST(HeaderOrder, SetPropIsTheApiFunctionInEveryOrder) {
    const struct {
        const char *name;
        PropVals (*build)(void);
    } clients[] = {
        {"c api_first", order_c_api_first},
        {"c windows_first", order_c_windows_first},
        {"cxx api_first", order_cxx_api_first},
        {"cxx windows_first", order_cxx_windows_first},
    };
    for (const auto &c : clients) {
        SCOPED_TRACE(c.name);
        PropVals list = c.build();
        // Each client stores number 7 by a direct call, 8 through a function pointer and 9 with
        // SetPropString, whose text is ORDER_TAG and so must equal the name in the table.
        ASSERT_EQ(list.count, 3u);
        EXPECT_EQ(list.items[0].num, 7);
        EXPECT_EQ(list.items[0].value.type, 2);
        EXPECT_EQ(list.items[0].value.value.word[0], 42);
        EXPECT_EQ(list.items[1].num, 8);
        EXPECT_EQ(list.items[2].value.type, 3);
        EXPECT_EQ(std::string(list.items[2].value.value.text), c.name);
        FreePropVals(&list);
    }
}
