// The checking heap's report lines in tests: a place's offset varies by build, so lines are compared with
// each "+0x<offset>" written "+0x?", and the offsets are read apart.
#ifndef OV_TESTS_HEAP_REPORT_TEXT_H
#define OV_TESTS_HEAP_REPORT_TEXT_H

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

// The line with each "+0x<offset>" written "+0x?".
inline std::string WithoutOffsets(const std::string &line) {
    std::string s;
    for (size_t i = 0; i < line.size(); ++i) {
        s += line[i];
        if (line.compare(i, 3, "+0x") != 0) continue;
        s += "0x?";
        for (i += 3; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
        }
        --i;
    }
    return s;
}

// The offsets after each "NAME at MODULE+0x" in the line, in order.
inline std::vector<unsigned long> OffsetsOf(const std::string &line, const std::string &name,
                                            const std::string &module) {
    std::vector<unsigned long> out;
    const std::string key = name + " at " + module + "+0x";
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1))
        out.push_back(std::strtoul(line.c_str() + at + key.size(), nullptr, 16));
    return out;
}

#endif
