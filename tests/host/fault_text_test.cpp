// The fault report's text on its own: which codes are faults and their words, the line, and the symbol
// lookup in real module files (this program's own, the crash client with and without its symbol table)
// and in files that are cut short.
#include "host/fault_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" __attribute__((noinline)) int FaultTextProbeFunction(int x) { return x * 3 + 1; }

namespace {

using ovhost::FaultLine;
using ovhost::NearestSymbol;

std::vector<unsigned char> readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string windowsPath(const char *unixPath) {
    std::string p = std::string("Z:") + unixPath;
    for (char &c : p)
        if (c == '/') c = '\\';
    return p;
}

// The relative address of an export of the module file, found by the loader.
uint32_t exportRva(const std::string &path, const char *name) {
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    const FARPROC f = m ? GetProcAddress(m, name) : nullptr;
    const uint32_t rva = f ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f) - reinterpret_cast<uintptr_t>(m)) : 0;
    if (m) FreeLibrary(m);
    return rva;
}

struct Found {
    bool found = false;
    std::string name;
    uint32_t offset = 0;
};

Found lookup(const std::vector<unsigned char> &file, uint32_t rva, size_t capacity = ovhost::kSymbolCapacity) {
    Found r;
    std::vector<char> name(capacity + 1, '#');
    uint32_t offset = 0xFFFFFFFF;
    r.found = NearestSymbol(file.data(), file.size(), rva, name.data(), capacity, &offset);
    if (r.found) {
        r.name = name.data();
        r.offset = offset;
        EXPECT_LT(r.name.size(), capacity);
    } else {
        EXPECT_EQ(name[0], '#') << "nothing is written when nothing is found";
    }
    EXPECT_EQ(name[capacity], '#') << "written beyond the capacity";
    return r;
}

TEST(FaultText, FatalCodesAndTheirNames) {
    const struct {
        uint32_t code;
        bool fatal;
        const char *name;  // null: none
    } cases[] = {
        {0xC0000005, true, "access violation"},
        {0xC000001D, true, "illegal instruction"},
        {0xC0000094, true, "integer division by zero"},
        {0xC00000FD, true, "stack overflow"},
        {0xC0000096, true, "privileged instruction"},
        {0x80000002, true, "datatype misalignment"},
        {0xC0001234, true, nullptr},   // error severity, the system's: "exception 0xC0001234"
        {1, false, nullptr},           // the runtime's continuable failure exception
        {0xE06D7363, false, nullptr},  // a C++ exception (customer bit)
        {0xE0001234, false, nullptr},
        {0x80000003, false, nullptr},  // breakpoint
        {0x80000004, false, nullptr},  // single step
        {0x40010006, false, nullptr},  // debugger output
        {0x406D1388, false, nullptr},  // thread name
        {0x000006BA, false, nullptr},  // an RPC error raised by the RPC run time
        {0x80010105, false, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ovhost::IsFatalFault(c.code), c.fatal) << std::hex << c.code;
        const char *name = ovhost::FaultName(c.code);
        EXPECT_STREQ(name, c.name) << std::hex << c.code;  // null for null
    }
    EXPECT_TRUE(ovhost::IsProcessorFault(0xC0000005));
    EXPECT_FALSE(ovhost::IsProcessorFault(0xC0000374));
    EXPECT_FALSE(ovhost::IsProcessorFault(0xC0001234));
}

TEST(FaultText, Lines) {
    const struct {
        uint32_t code;
        const char *module;
        uint32_t offset;
        const char *symbol;
        uint32_t symbolOffset;
        const char *line;
    } cases[] = {
        {0xC0000005, "hello.dll", 0x14F0, "OnCommand", 0x20,
         "ovhost: fault: access violation at hello.dll+0x14F0 (OnCommand+0x20)\r\n"},
        {0xC0000094, "hello.dll", 0x10, nullptr, 0, "ovhost: fault: integer division by zero at hello.dll+0x10\r\n"},
        {0xC0000005, nullptr, 0, nullptr, 0, "ovhost: fault: access violation at 0x00000000\r\n"},
        {0xC0001234, "a.dll", 0xABCDEF12, "f", 0, "ovhost: fault: exception 0xC0001234 at a.dll+0xABCDEF12 (f+0x0)\r\n"},
        {0x80000002, "b.exe", 0, "g@8", 0xFFFFFFFF,
         "ovhost: fault: datatype misalignment at b.exe+0x0 (g@8+0xFFFFFFFF)\r\n"},
    };
    for (const auto &c : cases) {
        char out[256];
        const size_t n = FaultLine(out, sizeof out, c.code, c.module, c.offset, c.symbol, c.symbolOffset);
        EXPECT_STREQ(out, c.line);
        EXPECT_EQ(n, std::strlen(c.line));
    }
    // Cut to the capacity, always terminated.
    for (size_t capacity : {size_t(1), size_t(2), size_t(20), size_t(71)}) {
        char out[80];
        std::memset(out, '#', sizeof out);
        const size_t n = FaultLine(out, capacity, 0xC0000005, "hello.dll", 0x14F0, "OnCommand", 0x20);
        EXPECT_EQ(n, capacity - 1);
        EXPECT_EQ(out[capacity - 1], '\0');
        EXPECT_EQ(out[capacity], '#');
        EXPECT_EQ(std::string(out), std::string("ovhost: fault: access violation at hello.dll+0x14F0 (OnCommand+0x20)\r\n")
                                        .substr(0, capacity - 1));
    }
}

// This program's own file: a function of its COFF symbol table, a C name without its underscore.
TEST(FaultText, FunctionOfTheSymbolTable) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    const std::vector<unsigned char> file = readFile(path);
    ASSERT_FALSE(file.empty());
    const uint32_t rva = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FaultTextProbeFunction) -
                                               reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
    for (uint32_t into : {0u, 1u, 5u}) {
        const Found f = lookup(file, rva + into);
        ASSERT_TRUE(f.found);
        EXPECT_EQ(f.name, "FaultTextProbeFunction");
        EXPECT_EQ(f.offset, into);
    }
    // A name cut to a small capacity.
    const Found cut = lookup(file, rva, 6);
    ASSERT_TRUE(cut.found);
    EXPECT_EQ(cut.name, "Fault");
    // Addresses in no section (the headers) or beyond the image: none.
    EXPECT_FALSE(lookup(file, 0x10).found);
    EXPECT_FALSE(lookup(file, 0x7FFFFFF0).found);
}

// The crash client with its symbol table and without: the same function, from its symbols and from its
// exports.
TEST(FaultText, ExportsWhenThereIsNoSymbolTable) {
    for (const char *unixPath : {CRASH_CLIENT_PATH, CRASH_CLIENT_STRIPPED_PATH}) {
        const std::string path = windowsPath(unixPath);
        const std::vector<unsigned char> file = readFile(path);
        ASSERT_FALSE(file.empty()) << path;
        for (const char *name : {"CrashNullWrite", "CrashDivide", "CrashRecurse"}) {
            const uint32_t rva = exportRva(path, name);
            ASSERT_NE(rva, 0u) << path << " " << name;
            const Found f = lookup(file, rva + 3);
            ASSERT_TRUE(f.found) << path << " " << name;
            EXPECT_EQ(f.name, name) << path;
            EXPECT_EQ(f.offset, 3u) << path;
        }
    }
}

// Files cut short anywhere, and bytes that are no PE file: no read beyond them, and either no symbol or
// one found in what is there.
TEST(FaultText, FilesCutShortAndNoFiles) {
    const std::string path = windowsPath(CRASH_CLIENT_STRIPPED_PATH);
    const std::vector<unsigned char> file = readFile(path);
    ASSERT_GT(file.size(), 4096u);
    const uint32_t rva = exportRva(path, "CrashDivide") + 3;
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(0x3C), size_t(0x40), size_t(0x80), size_t(0x100),
                        size_t(0x178), size_t(0x200), size_t(0x400), file.size() / 2, file.size() - 1}) {
        // An exact copy on the heap, so that a read beyond it would touch memory of no one's.
        std::vector<unsigned char> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        const Found f = lookup(part, rva);
        if (f.found) {
            EXPECT_GE(f.offset, 3u) << size << ": " << f.name << " lies after CrashDivide";
        }
    }
    EXPECT_FALSE(lookup(std::vector<unsigned char>(4096, 0xFF), 0x1000).found);
    std::vector<unsigned char> mz(4096, 0);
    mz[0] = 'M';
    mz[1] = 'Z';
    mz[0x3C] = 0xF0;
    mz[0x3D] = 0xFF;  // the PE header lies beyond the file
    EXPECT_FALSE(lookup(mz, 0x1000).found);
    char name[4] = "##";
    EXPECT_FALSE(NearestSymbol(nullptr, 0, 0, name, sizeof name, nullptr));
    EXPECT_FALSE(NearestSymbol(file.data(), file.size(), rva, name, 0, nullptr));
    EXPECT_STREQ(name, "##");
}

}  // namespace
