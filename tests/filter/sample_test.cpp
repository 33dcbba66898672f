// Runs the installed filter sample (sample/prefix beside this program, installed by run_sample_test.cmake)
// over generated text and compares its output files byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string exeDir() {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string s(buf, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

std::string bin() { return exeDir() + "sample\\prefix\\bin\\"; }

std::string workDir() {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    std::string d = std::string(tmp) + "ovfilter_sample_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

bool writeFile(const std::string &path, const std::string &bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
    return ok && put == bytes.size();
}

std::string readFile(const std::string &path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string s;
    char buf[8192];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) s.append(buf, got);
    CloseHandle(h);
    return s;
}

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Exit code of the sample run with the given arguments, or -1 when it could not start.
int runSample(const std::string &args) {
    std::string cmd = "\"" + bin() + "filtersample.exe\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// Every line end (CR LF, a lone LF, a lone CR) as `crlf` or LF; a lone CR is not a line end.
std::string reference(const std::string &in, bool crlf) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
            out += crlf ? "\r\n" : "\n";
            ++i;
        } else if (in[i] == '\n') {
            out += crlf ? "\r\n" : "\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

// Mixed line ends, lines that cross the filter's 4096-byte chunks, a CR LF split across a chunk boundary,
// a lone CR, and more than 28672 bytes so file transfers take several chunks.
std::string sampleText(size_t size) {
    std::string s = "first line\nsecond\r\nlone\rcarriage return\n";
    s.append(4095 - s.size(), 'x');
    s += "\r\n";  // the CR is the chunk's last byte, the LF the next chunk's first
    for (int i = 0; s.size() < size; ++i) {
        s += "line " + std::to_string(i) + std::string(i % 97, '-');
        s += (i % 3 == 0) ? "\r\n" : "\n";
    }
    s += "no end at all\r";
    return s;
}

class FilterSample : public ::testing::Test {
protected:
    void SetUp() override {
        dir = workDir();
        ASSERT_TRUE(exists(bin() + "filtersample.exe")) << bin();
        ASSERT_TRUE(exists(bin() + "lineends.dll"));
        ASSERT_TRUE(exists(bin() + "ovdbms32.dll"));
    }
    void TearDown() override {
        for (const char *f : {"in.txt", "out.txt", "back.txt", "empty.txt"}) DeleteFileA((dir + f).c_str());
        RemoveDirectoryA(dir.c_str());
    }
    std::string q(const char *name) { return "\"" + dir + name + "\""; }
    std::string module() { return "\"" + bin() + "lineends.dll\""; }
    std::string dir;
};

class FilterSampleSizes : public FilterSample, public ::testing::WithParamInterface<size_t> {};

// 70000 bytes convert in a memory scratch id, 300000 in a temporary file.
TEST_P(FilterSampleSizes, ConvertsLineEndsBothWays) {
    std::string text = sampleText(GetParam());
    ASSERT_TRUE(writeFile(dir + "in.txt", text));
    ASSERT_TRUE(writeFile(dir + "out.txt", std::string(100000, '#')));  // replaced, not overwritten in place

    ASSERT_EQ(runSample(module() + " " + q("in.txt") + " " + q("out.txt") + " crlf"), 0);
    std::string dos = readFile(dir + "out.txt");
    EXPECT_EQ(dos.size(), reference(text, true).size());
    EXPECT_TRUE(dos == reference(text, true));
    EXPECT_EQ(readFile(dir + "in.txt"), text) << "the input is left alone";

    ASSERT_EQ(runSample(module() + " " + q("out.txt") + " " + q("back.txt") + " lf"), 0);
    std::string unix = readFile(dir + "back.txt");
    EXPECT_EQ(unix.size(), reference(text, false).size());
    EXPECT_TRUE(unix == reference(text, false));
    EXPECT_EQ(unix.find("\r\n"), std::string::npos);
    EXPECT_NE(unix.find("lone\rcarriage"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FilterSampleSizes, ::testing::Values(size_t(70000), size_t(300000)));

TEST_F(FilterSample, EmptyInputGivesAnEmptyOutput) {
    ASSERT_TRUE(writeFile(dir + "empty.txt", ""));
    ASSERT_EQ(runSample(module() + " " + q("empty.txt") + " " + q("out.txt")), 0);
    EXPECT_EQ(readFile(dir + "out.txt"), "");
}

TEST_F(FilterSample, FailuresGiveTheirExitCodes) {
    ASSERT_TRUE(writeFile(dir + "in.txt", "a\nb\n"));
    EXPECT_EQ(runSample(""), 1);
    EXPECT_EQ(runSample(module() + " " + q("in.txt") + " " + q("out.txt") + " mac"), 1);
    EXPECT_EQ(runSample(module() + " " + q("missing.txt") + " " + q("out.txt")), 2);
    EXPECT_FALSE(exists(dir + "out.txt"));
    EXPECT_EQ(runSample("\"" + bin() + "ovdbms32.dll\" " + q("in.txt") + " " + q("out.txt")), 2)
        << "a module without the entry point";
    EXPECT_FALSE(exists(dir + "out.txt"));
    std::string inside = dir + "sub\\..\\in.txt";
    EXPECT_EQ(runSample(module() + " " + q("in.txt") + " \"" + inside + "\""), 1) << "output is the input";
    EXPECT_EQ(readFile(dir + "in.txt"), "a\nb\n");
}

}  // namespace
