// Path resolution: Q_PathNormalize against shlwapi's PathCanonicalizeA on the same rooted paths.
#include "bench.h"
#include "orvane/paths.h"

#include <shlwapi.h>

#include <cstring>

int main() {
    struct Case {
        const char *name;
        const char *path;
    };
    // The paths are rooted and differ in length and in how many components have to be removed,
    // which is the work both functions share.
    const Case cases[] = {
        {"plain, 4 components", "C:\\Program Files\\Orvane\\clients\\module.dll"},
        {"dots: . and ..", "C:\\a\\.\\b\\..\\c\\.\\d\\..\\e.txt"},
        {"many .. levels", "C:\\a\\b\\c\\d\\e\\f\\..\\..\\..\\..\\g\\h\\..\\i"},
        {"long, 12 components", "D:\\work\\projects\\orvane\\client\\runtime\\paths\\src\\tests\\data\\cases\\x.txt"},
        {"UNC with ..", "\\\\server\\share\\dir\\sub\\..\\file.dat"},
    };
    bench::header("Path resolution: Q_PathNormalize vs PathCanonicalizeA");
    const long n = 5000;
    for (const Case &c : cases) {
        char buf[Q_PATH_TEXT_SIZE];
        // PathCanonicalizeA takes no size and expects room for MAX_PATH characters.
        char out[MAX_PATH];
        // Ours works in place: each iteration first puts the text back, as cheaply as it can be done.
        const size_t size = std::strlen(c.path) + 1;
        // The size was taken outside the timed loops and includes the terminator, so restoring the
        // text is a plain copy of known length.
        bench::compare(c.name, 1.0, n,
            [&](long it) {
                unsigned acc = 0;
                for (long i = 0; i < it; ++i) {
                    std::memcpy(buf, c.path, size);
                    Q_PathNormalize(buf, "");
                    // Index 3 is the first character after "C:\", or the second letter of the
                    // server name in the UNC case. Summing it makes the loop depend on each
                    // result.
                    acc += static_cast<unsigned char>(buf[3]);
                }
                bench::keep(acc);
            },
            [&](long it) {
                unsigned acc = 0;
                for (long i = 0; i < it; ++i) {
                    // The source is left untouched here, so this side needs no restoring copy.
                    PathCanonicalizeA(out, c.path);
                    acc += static_cast<unsigned char>(out[3]);
                }
                bench::keep(acc);
            });
    }
    return 0;
}
