// Benchmark harness: times our body and a reference body with QueryPerformanceCounter, alternating their
// repetitions so that both see the same machine state, and prints the median ratio beside its goal.
#ifndef OV_BENCH_H
#define OV_BENCH_H

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// Keeps the optimiser from dropping a result.
inline volatile unsigned long long sink;
template <typename T>
inline void keep(T v) { sink = sink + static_cast<unsigned long long>(v); }

// How many pairs of repetitions compare() takes. It starts with kMinPairs and adds kBatch at a time
// until at least kMinTime seconds are spent on the row and the median ratio is known to within
// kPrecision (the half-width of its 95% confidence interval, from the order statistics of the per-pair
// ratios), or kMaxPairs are taken, or kBudget seconds are spent. The time floor spreads a row's pairs
// over a second, so that a passing change in the machine's load weighs on a few pairs, not on all of
// them; each batch runs on the next processor in turn (next_processor). With repetitions of about a
// millisecond two runs agree within a few per cent. OV_BENCH_PAIRS fixes the number of pairs instead,
// OV_BENCH_NO_MOVE keeps the thread where it is.
constexpr int kMinPairs = 21;
constexpr int kBatch = 20;
constexpr int kMaxPairs = 2001;
constexpr double kPrecision = 0.015;
constexpr double kMinTime = 1.0;
constexpr double kBudget = 4.0;

inline int fixedPairs() {
    static const int n = [] {
        const char *e = std::getenv("OV_BENCH_PAIRS");
        int v = e ? std::atoi(e) : 0;
        return v > 0 ? v : 0;
    }();
    return n;
}

// Seconds since an arbitrary start.
inline double now() {
    static const double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / double(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * period;
}

// Seconds per iteration of one repetition of body(iterations).
template <typename Body>
double time_once(Body &body, long iterations) {
    double t0 = now();
    body(iterations);
    double t1 = now();
    return (t1 - t0) / double(iterations);
}

inline double median_of_sorted(const std::vector<double> &v) {
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return median_of_sorted(v);
}

// Half-width of the 95% confidence interval of the median of sorted samples, relative to the median.
inline double spread(const std::vector<double> &sorted) {
    size_t n = sorted.size();
    double m = median_of_sorted(sorted);
    if (n < 6 || m <= 0) return 1;
    double k = 0.98 * std::sqrt(double(n));
    size_t lo = size_t(std::max(0.0, std::floor(double(n) / 2 - k)));
    size_t hi = std::min(n - 1, size_t(std::ceil(double(n) / 2 + k)));
    return (sorted[hi] - sorted[lo]) / 2 / m;
}

// Moves the timing thread to the next processor of the process, in turn, so that a row's pairs are
// taken on every processor rather than on whichever one the program started on: on a shared or virtual
// machine processors differ in speed for minutes at a time, and each pair's ratio is taken on one.
inline void next_processor() {
    static DWORD_PTR mask = [] {
        DWORD_PTR process = 0, system = 0;
        return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) ? process : DWORD_PTR(0);
    }();
    static unsigned next = 0;
    if (!mask || std::getenv("OV_BENCH_NO_MOVE")) return;
    for (unsigned tries = 0; tries < 8 * sizeof mask; ++tries) {
        unsigned cpu = next++ % (8 * sizeof mask);
        if (mask & (DWORD_PTR(1) << cpu)) {
            SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << cpu);
            return;
        }
    }
}

// Runs once per program: the timing thread raised so that short interruptions stay rare.
inline void prepare() {
    static const bool done = [] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        return true;
    }();
    (void)done;
}

inline void header(const char *title) {
    prepare();
    std::printf("\n%s\n%-44s %11s %11s %7s %6s %6s  %s\n", title, "case", "ours ns/op", "ref ns/op", "ratio",
                "+-%", "goal", "verdict");
    std::fflush(stdout);
}

// One line: our figure, the reference figure (seconds per iteration), the ratio (below 1 is faster), its
// uncertainty (a fraction, printed in per cent), the goal it is held to (goal <= 0: none) and whether it
// is met.
inline void print_row(const char *name, double ours, double reference, double ratio, double uncertainty,
                      double goal) {
    char g[16];
    const char *verdict = "";
    if (goal > 0) {
        std::snprintf(g, sizeof g, "%.2f", goal);
        verdict = ratio <= goal ? "met" : "NOT met";
    } else {
        std::snprintf(g, sizeof g, "-");
    }
    std::printf("%-44s %11.1f %11.1f %7.2f %6.1f %6s  %s\n", name, ours * 1e9, reference * 1e9, ratio,
                uncertainty * 100, g, verdict);
    std::fflush(stdout);
}

// Times ours(iterations) against reference(iterations): one warm-up repetition of each, then alternating
// repetitions (ours, reference, ours, reference, ...) in pairs, as many as the rule above asks for. The
// ratio is the median of the per-pair ratios; the ns/op columns are the medians of each side. Prints one
// row and returns the ratio.
template <class Ours, class Ref>
double compare(const char *name, double goal, long iterations, Ours ours, Ref reference) {
    prepare();
    if (iterations < 1) iterations = 1;
    ours(iterations);
    reference(iterations);
    const int fixed = fixedPairs();
    const double start = now();
    std::vector<double> a, b, r, sorted;
    for (;;) {
        int want = a.empty() ? (fixed ? fixed : kMinPairs) : kBatch;
        next_processor();
        for (int i = 0; i < want; ++i) {
            double x = time_once(ours, iterations);
            double y = time_once(reference, iterations);
            a.push_back(x);
            b.push_back(y);
            r.push_back(y > 0 ? x / y : 0);
        }
        sorted = r;
        std::sort(sorted.begin(), sorted.end());
        const double spent = now() - start;
        if (fixed || int(r.size()) >= kMaxPairs || spent >= kBudget) break;
        if (spent >= kMinTime && spread(sorted) <= kPrecision) break;
    }
    double ratio = median_of_sorted(sorted);
    print_row(name, median(a), median(b), ratio, spread(sorted), goal);
    return ratio;
}

}  // namespace bench

#endif
