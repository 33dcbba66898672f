// Q_EncFind against strstr on the same texts.
#include "bench.h"
#include "orvane/enc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
    const char *name;
    std::string text, sub;
    long iterations;
};

void run(const Case &c, int encoding) {
    // Read through volatile pointers on every iteration, so that the optimiser cannot hoist the
    // search (strstr is known to be pure) out of the loop.
    const char *volatile vt = c.text.c_str();
    const char *volatile vs = c.sub.c_str();
    bench::compare(c.name, 1.5, c.iterations,
        [&](long it) {
            int acc = 0;
            for (long i = 0; i < it; ++i) acc += Q_EncFind(vt, vs, encoding);
            bench::keep(acc);
        },
        [&](long it) {
            long acc = 0;
            for (long i = 0; i < it; ++i) {
                const char *t = vt;
                const char *hit = std::strstr(t, vs);
                acc += hit ? hit - t : -1;
            }
            bench::keep(acc);
        });
}

}  // namespace

int main() {
    Q_EncInit("OrvaneRoman");
    std::string path = "C:\\Program Files\\Orvane\\Clients\\Sample\\data\\index.dat";
    std::string prose;
    while (prose.size() < 4000) prose += "the quick brown fox jumps over the lazy dog; ";
    const std::vector<Case> cases = {
        {"path, separator near the start", path, "\\", 200000},
        {"path, file name at the end", path, "index", 50000},
        {"path, not found", path, "missing", 50000},
        {"4 KB text, word at the end", prose + "needle", "needle", 500},
        {"4 KB text, not found", prose, "needle", 500},
    };
    bench::header("Q_EncFind, Roman set, vs strstr");
    for (const Case &c : cases) run(c, EncIndexRoman);

    // The double-byte walk, for comparison on the same ASCII texts.
    bench::header("Q_EncFind, Shift-JIS, vs strstr");
    for (const Case &c : cases) run(c, EncIndexShiftJIS);
    return 0;
}
