/*
 * Turns an exception code and an address into the text of a fault report, working only on the
 * bytes and values it is handed. One table of codes decides the fault's name and whether it counts
 * as a processor fault. For symbols, the module's headers are parsed into an Image, the section
 * holding the address is found, and the COFF symbols are searched, then the exports if those gave
 * nothing. Candidates carry file offsets, so a name is copied only once the nearest is known. The
 * line itself is assembled piece by piece in a bounded buffer. No writable state outlives a call.
 */
#include "host/fault_text.h"

#include <cstring>

namespace ovhost {

namespace {

const struct {
    uint32_t code;
    const char *name;
    bool processor;  // raised by the processor's fault
} kFaults[] = {
    {0xC0000005u, "access violation", true},
    {0xC000001Du, "illegal instruction", true},
    {0xC0000094u, "integer division by zero", true},
    {0xC0000095u, "integer overflow", true},
    {0xC00000FDu, "stack overflow", true},
    {0xC0000096u, "privileged instruction", true},
    {0xC0000006u, "in-page error", true},
    {0xC000008Cu, "array bounds exceeded", true},
    {0x80000002u, "datatype misalignment", true},
    {0xC000008Du, "floating-point denormal operand", true},
    {0xC000008Eu, "floating-point division by zero", true},
    {0xC000008Fu, "floating-point inexact result", true},
    {0xC0000090u, "floating-point invalid operation", true},
    {0xC0000091u, "floating-point overflow", true},
    {0xC0000092u, "floating-point stack check", true},
    {0xC0000093u, "floating-point underflow", true},
    {0xC0000025u, "noncontinuable exception", false},
    {0xC0000026u, "invalid disposition", false},
    {0xC0000374u, "heap corruption", false},
    {0xC0000409u, "stack buffer overrun", false},
};

// Both top bits must be set for error severity, so tests compare the masked value with the whole
// mask instead of checking for nonzero.
const uint32_t kSeverityError = 0xC0000000u;
const uint32_t kCustomer = 0x20000000u;

// ---- Reading the file: every read is checked against its size ----

struct File {
    const unsigned char *bytes;
    size_t size;

    // Comparing n with what remains after `at` avoids the sum at + n, which could wrap around for
    // a huge offset and pass.
    bool has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    bool u16(size_t at, uint32_t &v) const {
        if (!has(at, 2)) return false;
        v = bytes[at] | uint32_t(bytes[at + 1]) << 8;
        return true;
    }
    bool u32(size_t at, uint32_t &v) const {
        if (!has(at, 4)) return false;
        v = bytes[at] | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
        return true;
    }
};

const uint32_t kMachineI386 = 0x14C;
const size_t kSectionSize = 40;
const size_t kSymbolSize = 18;

struct Image {
    File file;
    uint32_t machine = 0;
    uint32_t sectionCount = 0;
    size_t sections = 0;        // file offset of the section table
    uint32_t symbols = 0;       // file offset of the COFF symbol table
    uint32_t symbolCount = 0;
    uint32_t exportRva = 0, exportSize = 0;
};

// Fails only when the signatures or the COFF header can't be read. A missing or short optional
// header still succeeds with exportRva left 0, which nearestExport takes as no exports.
bool readImage(const File &f, Image &image) {
    image.file = f;
    uint32_t mz = 0, pe = 0, peSignature = 0, optionalSize = 0, magic = 0;
    if (!f.u16(0, mz) || mz != 0x5A4D || !f.u32(0x3C, pe) || !f.u32(pe, peSignature) || peSignature != 0x4550)
        return false;
    const size_t header = size_t(pe) + 4;
    if (!f.u16(header, image.machine) || !f.u16(header + 2, image.sectionCount) || !f.u32(header + 8, image.symbols) ||
        !f.u32(header + 12, image.symbolCount) || !f.u16(header + 16, optionalSize))
        return false;
    const size_t optional = header + 20;
    image.sections = optional + optionalSize;
    // The export directory, the first data directory: after 96 bytes in PE32, 112 in PE32+.
    if (f.u16(optional, magic) && (magic == 0x10B || magic == 0x20B)) {
        // The directory count is followed by the export entry's address at +4 and its size at +8.
        // Requiring count + 12 to stay within the optional header keeps section table bytes from
        // being read as that entry.
        const size_t count = optional + (magic == 0x10B ? 92 : 108);
        uint32_t directories = 0;
        if (f.u32(count, directories) && directories > 0 && count + 12 <= image.sections) {
            f.u32(count + 4, image.exportRva);
            f.u32(count + 8, image.exportSize);
        }
    }
    return true;
}

// Section `index` (0-based): its relative address and extent in memory, and where its bytes lie.
struct Section {
    uint32_t rva = 0, extent = 0, rawSize = 0, raw = 0;
};

// Also fails for an index equal to sectionCount, so the "no section" result of sectionOf can be
// passed straight in. The same failure ends the loop in sectionOf.
bool section(const Image &image, uint32_t index, Section &s) {
    if (index >= image.sectionCount) return false;
    const size_t at = image.sections + size_t(index) * kSectionSize;
    uint32_t virtualSize = 0;
    if (!image.file.u32(at + 8, virtualSize) || !image.file.u32(at + 12, s.rva) || !image.file.u32(at + 16, s.rawSize) ||
        !image.file.u32(at + 20, s.raw))
        return false;
    // A zero virtual size falls back to the raw size; otherwise the section would be empty and
    // hold no address.
    s.extent = virtualSize ? virtualSize : s.rawSize;
    return true;
}

// The first test keeps the subtraction from wrapping, and subtracting avoids overflow in s.rva +
// s.extent.
bool inSection(const Section &s, uint32_t rva) { return rva >= s.rva && rva - s.rva < s.extent; }

// The 0-based section that holds `rva`, or sectionCount.
uint32_t sectionOf(const Image &image, uint32_t rva) {
    Section s;
    for (uint32_t i = 0; section(image, i, s); ++i)
        if (inSection(s, rva)) return i;
    return image.sectionCount;
}

// The file offset of `rva`, when its bytes lie in the file.
bool fileOffset(const Image &image, uint32_t rva, size_t &at) {
    Section s;
    // A section can be larger in memory than on disk. With an extent of 0x1000 and a rawSize of
    // 0x200, the address 0x300 into it belongs to the section but has no bytes in the file, so
    // this fails.
    if (!section(image, sectionOf(image, rva), s) || rva - s.rva >= s.rawSize) return false;
    at = size_t(s.raw) + (rva - s.rva);
    return image.file.has(at, 1);
}

// Copies the NUL-terminated (or `limit`-long) text at `at` into name, cut to the capacity.
void copyName(const File &f, size_t at, size_t limit, char *name, size_t capacity) {
    // The capacity must be at least 1, since the terminator is always written; NearestSymbol
    // refuses 0 beforehand.
    size_t n = 0;
    while (n + 1 < capacity && n < limit && f.has(at + n, 1) && f.bytes[at + n]) {
        name[n] = static_cast<char>(f.bytes[at + n]);
        ++n;
    }
    name[n] = '\0';
}

struct Best {
    bool found = false;
    uint32_t rva = 0;
    size_t nameAt = 0;     // file offset of the name
    size_t nameLimit = 0;  // its longest length
};

// Keeps the highest candidate not above rva; among equal addresses the later one wins. For rva
// 0x14F0, candidates 0x1400, 0x14D0 and 0x1500 leave 0x14D0.
void consider(Best &best, uint32_t candidate, uint32_t rva, size_t nameAt, size_t nameLimit) {
    if (candidate > rva || (best.found && candidate < best.rva)) return;
    best = Best{true, candidate, nameAt, nameLimit};
}

// Function symbols of the COFF symbol table in section `target` (0-based) at or before `rva`.
Best nearestFunction(const Image &image, uint32_t target, uint32_t rva) {
    Best best;
    const File &f = image.file;
    Section s;
    if (!image.symbols || !section(image, target, s)) return best;
    // The string table starts right after the last symbol record, and its first four bytes give
    // its size, themselves included.
    const size_t strings = size_t(image.symbols) + size_t(image.symbolCount) * kSymbolSize;
    uint32_t stringsSize = 0;
    // With an unusable string table, size 0 makes the long names fail their range test while short
    // names still work.
    if (!f.u32(strings, stringsSize) || !f.has(strings, stringsSize)) stringsSize = 0;
    for (uint32_t i = 0; i < image.symbolCount; ++i) {
        const size_t at = size_t(image.symbols) + size_t(i) * kSymbolSize;
        uint32_t value = 0, sectionNumber = 0, type = 0, shortName = 0, longName = 0;
        // Once the whole record is known to be in the file, the field reads below can't fail, so
        // their results are ignored.
        if (!f.has(at, kSymbolSize)) break;
        f.u32(at, shortName);
        f.u32(at + 4, longName);
        f.u32(at + 8, value);
        f.u16(at + 12, sectionNumber);
        f.u16(at + 14, type);
        const unsigned storageClass = f.bytes[at + 16];
        const unsigned aux = f.bytes[at + 17];
        // In this section: a function (complex type 2), external (2) or static (3), or any external
        // symbol (assembly code defines its functions without a type).
        const bool function = (type >> 4 & 3) == 2 && (storageClass == 2 || storageClass == 3);
        // Section numbers in the table are 1-based, hence target + 1. Values from 0x8000 are
        // negative 16-bit numbers, which mark symbols that belong to no section.
        if (sectionNumber < 0x8000 && sectionNumber == target + 1 && (function || storageClass == 2)) {
            // The name field is eight bytes. If its first four are zero, the other four are an
            // offset into the string table, where offsets below 4 would point at the size field.
            // Otherwise the name sits in place, without a terminator when it fills all eight,
            // hence the limit.
            if (shortName != 0)
                consider(best, s.rva + value, rva, at, 8);
            else if (longName >= 4 && longName < stringsSize)
                consider(best, s.rva + value, rva, strings + longName, stringsSize - longName);
        }
        // Auxiliary records occupy whole slots after their symbol and would be misread as symbols
        // if not skipped.
        i += aux;
    }
    return best;
}

// Exports in section `target` (0-based) at or before `rva`; forwarders are left out.
Best nearestExport(const Image &image, uint32_t target, uint32_t rva) {
    Best best;
    const File &f = image.file;
    size_t directory = 0;
    uint32_t functionCount = 0, nameCount = 0, functions = 0, names = 0, ordinals = 0;
    if (!image.exportRva || !fileOffset(image, image.exportRva, directory) || !f.u32(directory + 20, functionCount) ||
        !f.u32(directory + 24, nameCount) || !f.u32(directory + 28, functions) || !f.u32(directory + 32, names) ||
        !f.u32(directory + 36, ordinals))
        return best;
    size_t functionsAt = 0, namesAt = 0, ordinalsAt = 0;
    if (!fileOffset(image, functions, functionsAt) || !fileOffset(image, names, namesAt) ||
        !fileOffset(image, ordinals, ordinalsAt))
        return best;
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint32_t ordinal = 0, function = 0, nameRva = 0;
        size_t nameAt = 0;
        // Entry i of the name table pairs with entry i of the ordinal table, whose value indexes
        // the function table. Running off the file ends the loop, as later entries lie further on;
        // a bad ordinal skips just its own entry.
        if (!f.u16(ordinalsAt + size_t(i) * 2, ordinal) || !f.u32(namesAt + size_t(i) * 4, nameRva)) break;
        if (ordinal >= functionCount || !f.u32(functionsAt + size_t(ordinal) * 4, function)) continue;
        // One unsigned comparison tests both ends of the range. With the directory at 0x5000 and
        // size 0x200, 0x50F0 gives 0xF0 and is skipped, while 0x14D0 wraps to 0xFFFFC4D0 and is
        // kept.
        if (function - image.exportRva < image.exportSize) continue;  // a forwarder's text
        if (sectionOf(image, function) != target || !fileOffset(image, nameRva, nameAt)) continue;
        consider(best, function, rva, nameAt, f.size - nameAt);
    }
    return best;
}

// ---- Writing the line ----

struct Out {
    char *text;
    size_t capacity;
    size_t length = 0;

    // Text that doesn't fit is dropped and one byte stays reserved for the terminator, so length
    // counts only the characters kept.
    void put(const char *s) {
        for (; *s; ++s)
            if (length + 1 < capacity) text[length++] = *s;
        text[length] = '\0';
    }
    // `digits` 0: as few as the number needs.
    void hex(uint32_t v, int digits) {
        // Digits come out lowest first and are then reversed. 0x14F0 gives "0x14F0" with digits 0
        // and "0x000014F0" with 8; zero still yields "0x0", because the loop runs once before
        // testing. The buffer fits at most eight digits.
        char buffer[12] = "0x";
        char reversed[8];
        int n = 0;
        do {
            reversed[n++] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        } while (v || n < digits);
        for (int i = 0; i < n; ++i) buffer[2 + i] = reversed[n - 1 - i];
        buffer[2 + n] = '\0';
        put(buffer);
    }
};

}  // namespace

const char *FaultName(uint32_t code) {
    for (const auto &f : kFaults)
        if (f.code == code) return f.name;
    return nullptr;
}

bool IsProcessorFault(uint32_t code) {
    for (const auto &f : kFaults)
        if (f.code == code) return f.processor;
    return false;
}

// The table lookup is needed for 0x80000002, which lacks error severity. Among unnamed codes,
// 0xC0000142 passes, while 0xE0000001 has the customer bit set and doesn't.
bool IsFatalFault(uint32_t code) {
    return FaultName(code) != nullptr || ((code & kSeverityError) == kSeverityError && !(code & kCustomer));
}

bool NearestSymbol(const unsigned char *file, size_t size, uint32_t rva, char *name, size_t capacity,
                   uint32_t *offset) {
    Image image;
    if (!file || !name || capacity == 0 || !readImage(File{file, size}, image)) return false;
    const uint32_t target = sectionOf(image, rva);
    Best best = nearestFunction(image, target, rva);
    const bool coff = best.found;
    if (!coff) best = nearestExport(image, target, rva);
    if (!best.found) return false;
    size_t at = best.nameAt, limit = best.nameLimit;
    // Only COFF names lose the underscore; export names are kept as they are. Lowering the limit
    // along with the advance keeps an eight-byte short name from running into the field after it.
    if (coff && image.machine == kMachineI386 && limit > 0 && file[at] == '_') {
        ++at;
        --limit;
    }
    copyName(image.file, at, limit, name, capacity);
    // Can't wrap, because consider refuses candidates above rva; 0x14F0 with a symbol at 0x14D0
    // gives 0x20.
    if (offset) *offset = rva - best.rva;
    return true;
}

size_t FaultLine(char *out, size_t capacity, uint32_t code, const char *module, uint32_t offset,
                 const char *symbol, uint32_t symbolOffset) {
    if (!out || capacity == 0) return 0;
    Out o{out, capacity};
    o.put("ovhost: fault: ");
    if (const char *name = FaultName(code)) {
        o.put(name);
    } else {
        o.put("exception ");
        o.hex(code, 8);
    }
    o.put(" at ");
    if (module) {
        o.put(module);
        o.put("+");
        o.hex(offset, 0);
    } else {
        o.hex(offset, 8);
    }
    if (symbol) {
        o.put(" (");
        o.put(symbol);
        o.put("+");
        o.hex(symbolOffset, 0);
        o.put(")");
    }
    // Added last, so a line that has already filled the buffer loses its line ending as well.
    o.put("\r\n");
    return o.length;
}

}  // namespace ovhost
