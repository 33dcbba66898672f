// A client module in C++, built from the installed SDK: the callbacks with C linkage, a counted object
// of the COM support layer that the module keeps while the server holds it, and the C++ library.
#include "orvane/client.h"
#include "orvane/com.h"
#include "orvane/proxies.h"

#include <string>
#include <vector>

namespace {

// Lives from the first command to the server's Quit.
class CommandLog : public ComObject {
public:
    void Add(int command) { commands_.push_back(command); }
    std::string Text() const {
        std::string text;
        for (int c : commands_) text += (text.empty() ? "" : ",") + std::to_string(c);
        return text;
    }

private:
    std::vector<int> commands_;
};

ComRef<CommandLog> g_log;

}  // namespace

// Not exported: only what a module marks dllexport is.
std::string CppClientName() { return "cpp_client"; }

extern "C" void Q_API ClientOnInitialize(int code) {
    Q_Api1Slot24((CppClientName() + ": initialized " + std::to_string(code)).c_str());
}

extern "C" void Q_API ClientOnCommand(int command) {
    if (!g_log) g_log = ComRef<CommandLog>(new CommandLog);
    g_log->Add(command);
    Q_Api1Slot24((CppClientName() + ": commands " + g_log->Text()).c_str());
}
