// ovhost's fault text: the symbol lookup over any bytes taken as a module file, and the fault line. The
// input: the relative address (4 bytes, little-endian), a byte that picks the name's capacity, then the
// file, which lies in a block of exactly its size. A name found is terminated within its capacity, lies at
// or before the address, is the same twice and is the full-capacity name cut short; the line is the model's.
#include "fuzz.h"

#include "host/fault_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ovhost::kSymbolCapacity;

std::string hexText(uint32_t v, bool padded) {
    char b[16];
    std::snprintf(b, sizeof b, padded ? "0x%08X" : "0x%X", v);
    return b;
}

std::string modelLine(uint32_t code, const char *module, uint32_t offset, const char *symbol, uint32_t symbolOffset) {
    const char *name = ovhost::FaultName(code);
    std::string line = "ovhost: fault: " + (name ? std::string(name) : "exception " + hexText(code, true)) + " at ";
    line += module ? std::string(module) + "+" + hexText(offset, false) : hexText(offset, true);
    if (symbol) line += " (" + std::string(symbol) + "+" + hexText(symbolOffset, false) + ")";
    return line + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    uint32_t rva = in.byte();
    rva |= in.byte() << 8;
    rva |= in.byte() << 16;
    rva |= static_cast<uint32_t>(in.byte()) << 24;
    const unsigned pick = in.byte();
    const size_t capacity = pick & 1 ? kSymbolCapacity : (pick >> 1) % 40 + 1;
    const size_t fileSize = in.left();
    std::vector<unsigned char> file(data + (size - fileSize), data + size);
    const unsigned char *bytes = fileSize ? file.data() : nullptr;

    char full[kSymbolCapacity + 1];
    std::memset(full, '#', sizeof full);
    uint32_t fullOffset = 0;
    const bool found = ovhost::NearestSymbol(bytes, fileSize, rva, full, kSymbolCapacity, &fullOffset);
    FUZZ_CHECK(full[kSymbolCapacity] == '#', "written beyond the capacity");
    if (!found) {
        FUZZ_CHECK(full[0] == '#', "a name written though none was found");
    } else {
        FUZZ_COUNT("found");
        FUZZ_CHECK(std::memchr(full, '\0', kSymbolCapacity) != nullptr, "the name is not terminated");
        FUZZ_CHECK(fullOffset <= rva, "the symbol lies after the address");
    }

    std::vector<char> cut(capacity + 1, '#');
    uint32_t cutOffset = 0;
    const bool again = ovhost::NearestSymbol(bytes, fileSize, rva, cut.data(), capacity, &cutOffset);
    FUZZ_CHECK(again == found, "a different answer for the same file");
    FUZZ_CHECK(cut[capacity] == '#', "written beyond a small capacity");
    if (found) {
        FUZZ_CHECK(cutOffset == fullOffset, "a different offset for the same file");
        FUZZ_CHECK(std::string(cut.data()) == std::string(full).substr(0, capacity - 1), "not the full name cut short");
    }

    // The line, with the name found (or none) and the module and code from the input's front.
    const uint32_t code = rva ^ 0xC0000000u;
    const char *module = pick & 2 ? nullptr : "module.dll";
    const char *symbol = found ? full : nullptr;
    const std::string model = modelLine(code, module, rva, symbol, fullOffset);
    char line[512];
    const size_t n = ovhost::FaultLine(line, sizeof line, code, module, rva, symbol, fullOffset);
    FUZZ_CHECK(std::string(line, n) == model && line[n] == '\0', model);
    std::vector<char> small(capacity + 1, '#');
    const size_t m = ovhost::FaultLine(small.data(), capacity, code, module, rva, symbol, fullOffset);
    const std::string cutModel = model.substr(0, capacity - 1);
    FUZZ_CHECK(std::string(small.data()) == cutModel && m == cutModel.size(), "the line cut short: " + cutModel);
    FUZZ_CHECK(small[capacity] == '#', "the line written beyond its capacity");
    return 0;
}
