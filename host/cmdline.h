// The ovhost command line: a tokenizer over the raw text after the program name, and the parser that
// fills the launch settings. Pure logic: no platform headers.
#ifndef OV_HOST_CMDLINE_H
#define OV_HOST_CMDLINE_H

#include <cstddef>
#include <string>

namespace ovhost {

// Capacity of the token buffer; a token keeps at most kTokenCapacity - 1 characters.
constexpr std::size_t kTokenCapacity = 1024;

// Reads one token at *cursor into out (kTokenCapacity bytes, always terminated) and advances the
// cursor past it. Returns false when only blanks remain. Quoted tokens run to the next double quote,
// which is consumed; there are no escapes.
bool NextToken(const char **cursor, char *out);

struct LaunchSettings {
    std::string client;      // the client module name, passed to the loader unchanged
    bool has_machine = false;
    std::string machine;     // the server machine name when has_machine
    bool break_flag = false;
    bool verbose = false;
};

// Receives each message of the parser, fully formatted (with its final newline).
typedef void (*MessageWriter)(void *context, const char *text);

// Parses the command line into settings. Returns false after writing exactly one message.
bool ParseCommandLine(const char *text, LaunchSettings &settings, MessageWriter write, void *context);

// Skips the program name at the start of a full process command line, as the platform does for the
// arguments of WinMain: quoted up to the next double quote, otherwise up to the first blank.
const char *SkipProgramName(const char *command_line);

}  // namespace ovhost

#endif
