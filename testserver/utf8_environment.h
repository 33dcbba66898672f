// Environment variables as UTF-8 text, whatever the process's ANSI code page: for names that the test
// server writes into its record and messages as the user gave them.
#ifndef OV_TESTSERVER_UTF8_ENVIRONMENT_H
#define OV_TESTSERVER_UTF8_ENVIRONMENT_H

#include <string>

namespace ovtest {

// The variable's value as the process has it now, converted to UTF-8; empty when it is not set.
std::string EnvironmentUtf8(const wchar_t *name);

}  // namespace ovtest

#endif
