// The one platform service of the path code: the process environment.
#ifndef OV_PATHS_PATH_PLATFORM_H
#define OV_PATHS_PATH_PLATFORM_H

#include <string>

namespace ovpath {

// Looks the variable up in the process environment (names ignore case). False when it is not defined.
bool envLookup(const char *name, std::string &value);

}  // namespace ovpath

#endif
