// The texts of a recording (ORVANE_RECORD), pure logic: a server call as an `expect` line with its
// answer as the client received it, a server output as a scenario value, a sink call's `returns` line,
// all written by the scenario files' writer (scenario/scenario.h) with the secrets as placeholders. The
// file and the session's calls are in session/recorder.cpp.
#ifndef OV_SESSION_RECORD_TEXT_H
#define OV_SESSION_RECORD_TEXT_H

#include "proxies/method_table.h"
#include "scenario/scenario.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovrecord {

using ovscenario::Secrets;

// Whether `bytes` hold the value of one of `secrets`.
bool HoldsSecret(const std::string &bytes, const Secrets &secrets);

// The value that a string or record output of kind `kind` at `output` holds, in the scenario syntax's
// terms (the string output: the text or null). A list whose items are null is null, whatever its count.
ovscenario::Value ValueOf(ovmethods::Param kind, const void *output);

// The `expect` line of a call of `method` that returned `hr`, its parameters as words in order: the
// inputs as the transcript writes them (numbers signed, texts quoted, `addr` or `null` for addresses),
// hr by name when it has one, the status and the value as the client received them, and, when hr
// succeeded, every string and record output as received; each secret's value in a text written as its
// placeholder.
std::string ExpectLine(const ovmethods::Method &method, const uintptr_t *words, uint32_t hr,
                       const Secrets *secrets = nullptr);

// A sink call's `returns` line: the result by name when it has one, then, for GetResource, `bytes`
// (null: none written) as a ByteList value.
std::string ReturnsLine(uint32_t hr, const ovscenario::Value *bytes);

}  // namespace ovrecord

#endif
