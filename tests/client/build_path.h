// Build-tree paths as Windows programs under Wine see them (the Unix root is drive Z:).
#ifndef OV_TESTS_CLIENT_BUILD_PATH_H
#define OV_TESTS_CLIENT_BUILD_PATH_H

#include <string>

inline std::string BuildPath(const char *unix_path) {
    std::string path = std::string("Z:") + unix_path;
    for (char &c : path)
        if (c == '/') c = '\\';
    return path;
}

#endif
