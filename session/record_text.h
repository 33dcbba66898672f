// The texts of a recording (ORVANE_RECORD), pure logic: a server call as an `expect` line with its
// answer as the client received it, a server output as a scenario value, a sink call's `returns` line,
// and the secrets a recording writes as placeholders. The file and the session's calls are in
// session/recorder.cpp.
#ifndef OV_SESSION_RECORD_TEXT_H
#define OV_SESSION_RECORD_TEXT_H

#include "proxies/method_table.h"
#include "scenario/scenario.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovrecord {

// A text that must not reach a recording, and the placeholder name written in its place (`${NAME}`).
struct Secret {
    std::string name;
    std::string value;
};

// Reads the text of a secrets file: lines NAME=VALUE (NAME a letter or `_`, then letters, digits and
// `_`; VALUE the bytes to the end of the line, CR LF or LF removed, not empty); blank lines and lines
// that begin with `#` are ignored. Returns false with `problem` ("LINE: what is wrong") at the first line
// that is none of these; `secrets` then holds the lines before it. The secrets come back longest value
// first, as HideSecrets replaces them.
bool ParseSecrets(const std::string &text, std::vector<Secret> &secrets, std::string &problem);

// `line` with every occurrence of a secret's value inside its quoted texts (as scenario/text.h's Quoted
// writes them) written `${NAME}`, the longest value first at each place; the rest of the line unchanged.
std::string HideSecrets(const std::string &line, const std::vector<Secret> &secrets);

// The names of the secrets whose values occur in `bytes`, as `${NAME}` placeholders separated by blanks;
// empty when none does.
std::string SecretsIn(const std::string &bytes, const std::vector<Secret> &secrets);

// `bytes` with every occurrence of a secret's value written `${NAME}` (for comments).
std::string Hidden(const std::string &bytes, const std::vector<Secret> &secrets);

// The value that a string or record output of kind `kind` at `output` holds, in the scenario syntax's
// terms (the string output: the text or null). A list whose items are null is null, whatever its count.
ovscenario::Value ValueOf(ovmethods::Param kind, const void *output);

// The `expect` line of a call of `method` that returned `hr`, its parameters as words in order: the
// inputs as the transcript writes them (numbers signed, texts quoted, `addr` or `null` for addresses),
// hr by name when it has one, the status and the value as the client received them, and, when hr
// succeeded, every string and record output as received.
std::string ExpectLine(const ovmethods::Method &method, const uintptr_t *words, uint32_t hr);

// A sink call's `returns` line: the result by name when it has one, then, for GetResource, `bytes`
// (null: none written) as a list of numbers.
std::string ReturnsLine(uint32_t hr, const ovscenario::Value *bytes);

}  // namespace ovrecord

#endif
