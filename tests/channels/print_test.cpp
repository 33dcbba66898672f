// Printing to a channel and, without one, to the message hook.
#include "channels/channel_support.h"
#include "channels/test_stream.h"

#include "orvane/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> hooked;
int Q_API recordHook(const char *text) {
    hooked.emplace_back(text);
    return 0;
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        hooked.clear();
        previous_ = MessageHook;
        MessageHook = recordHook;
    }
    void TearDown() override { MessageHook = previous_; }

private:
    QMessageHookFn previous_ = nullptr;
};

int printV(Channel *channel, const char *format, ...) {
    va_list a;
    va_start(a, format);
    int n = Q_PrintV(channel, format, a);
    va_end(a);
    return n;
}

TEST_F(PrintTest, WithoutAChannelTheHookGetsOneTextPerPiece) {
    const char *message = "Error: Default params list has an incorrect number of items.\n";
    EXPECT_EQ(Q_Print(nullptr, message), 61);
    EXPECT_EQ(hooked, std::vector<std::string>{message});

    hooked.clear();
    EXPECT_EQ(Q_Print(nullptr, "%d%d", 1, 2), 2);
    EXPECT_EQ(hooked, (std::vector<std::string>{"1", "2", ""}));

    hooked.clear();
    EXPECT_EQ(printV(nullptr, "a=%s, b=%5.1f.", "x", 2.25), 13);
    EXPECT_EQ(hooked, (std::vector<std::string>{"a=", "x", ", b=", "  2.2", "."}));

    // A run of 300 characters before a conversion reaches the hook as 255 and 45.
    std::string format = std::string(300, 'r') + "%d";
    hooked.clear();
    EXPECT_EQ(Q_Print(nullptr, format.c_str(), 7), 301);
    EXPECT_EQ(hooked, (std::vector<std::string>{std::string(255, 'r'), std::string(45, 'r'), "7", ""}));

    // Converted texts go whole, however long.
    std::string long_text(1000, 't');
    hooked.clear();
    EXPECT_EQ(Q_Print(nullptr, "%s", long_text.c_str()), 1000);
    EXPECT_EQ(hooked, (std::vector<std::string>{long_text, ""}));

    // With no hook the text is dropped.
    MessageHook = nullptr;
    EXPECT_EQ(Q_Print(nullptr, "dropped %d", 1), 9);
}

TEST_F(PrintTest, ToAChannel) {
    TempFile f("print.txt");
    Channel *ch = OpenChannel(f.path, "w");
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(Q_Print(ch, "%s=%04d|%-3c|%x\n", "key", 42, 'z', 255), 16);
    EXPECT_EQ(Q_Print(ch, "100%% %s", "done"), 9);
    EXPECT_EQ(Q_ChanClose(ch), 0);
    EXPECT_EQ(ReadFileBytes(f.path), "key=0042|z  |ff\n100% done");
    EXPECT_TRUE(hooked.empty());

    // A channel that takes nothing adds 0 for each write; a full disk's shortfall shows in the result.
    TestStream s;
    s.writeRoom = 0;
    Channel *t = ChannelOn(&s, CHANNEL_MAY_WRITE);
    std::string big(600, 'b');
    EXPECT_EQ(Q_Print(t, "ab%s", big.c_str()), 2);
    Q_ChanClose(t);
    Channel *r = ChannelOn(&s, CHANNEL_MAY_READ);
    EXPECT_EQ(Q_Print(r, "abc"), 0);
    Q_ChanClose(r);
}

}  // namespace
