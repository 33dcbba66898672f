// Benchmark harness: times our body and a reference body with QueryPerformanceCounter, alternating their
// repetitions so that both see the same machine state, and prints the median ratio beside its goal.
#ifndef OV_BENCH_H
#define OV_BENCH_H

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// Keeps the optimiser from dropping a result.
inline volatile unsigned long long sink;
template <typename T>
inline void keep(T v) { sink = sink + static_cast<unsigned long long>(v); }

// Pairs of repetitions (ours, then the reference) that compare() times after the warm-up. With the
// iteration counts of the bench programs (a repetition takes a few milliseconds), 31 pairs keep the
// median ratio of two runs within a few per cent on an idle machine. OV_BENCH_PAIRS overrides it.
constexpr int kPairs = 31;

inline int pairs() {
    static const int n = [] {
        const char *e = std::getenv("OV_BENCH_PAIRS");
        int v = e ? std::atoi(e) : 0;
        return v > 0 ? v : kPairs;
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

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
    std::printf("\n%s\n%-44s %11s %11s %7s %6s  %s\n", title, "case", "ours ns/op", "ref ns/op", "ratio",
                "goal", "verdict");
    std::fflush(stdout);
}

// One line: our figure, the reference figure (seconds per iteration), the ratio (below 1 is faster), the
// goal it is held to (goal <= 0: none) and whether it is met.
inline void print_row(const char *name, double ours, double reference, double ratio, double goal) {
    char g[16];
    const char *verdict = "";
    if (goal > 0) {
        std::snprintf(g, sizeof g, "%.2f", goal);
        verdict = ratio <= goal ? "met" : "NOT met";
    } else {
        std::snprintf(g, sizeof g, "-");
    }
    std::printf("%-44s %11.1f %11.1f %7.2f %6s  %s\n", name, ours * 1e9, reference * 1e9, ratio, g, verdict);
    std::fflush(stdout);
}

// Times ours(iterations) against reference(iterations): one warm-up repetition of each, then pairs()
// alternating repetitions (ours, reference, ours, reference, ...). The ratio is the median of the per-pair
// ratios; the ns/op columns are the medians of each side. Prints one row and returns the ratio.
template <class Ours, class Ref>
double compare(const char *name, double goal, long iterations, Ours ours, Ref reference) {
    prepare();
    if (iterations < 1) iterations = 1;
    ours(iterations);
    reference(iterations);
    const int n = pairs();
    std::vector<double> a, b, r;
    a.reserve(n);
    b.reserve(n);
    r.reserve(n);
    for (int i = 0; i < n; ++i) {
        double x = time_once(ours, iterations);
        double y = time_once(reference, iterations);
        a.push_back(x);
        b.push_back(y);
        r.push_back(y > 0 ? x / y : 0);
    }
    double ratio = median(r);
    print_row(name, median(a), median(b), ratio, goal);
    return ratio;
}

// Older interface: median seconds per iteration of `reps` runs of body(iterations), after a warm-up.
template <typename Body>
double measure(Body body, long iterations, int reps = 7) {
    prepare();
    std::vector<double> times;
    body(iterations / 10 + 1);
    for (int i = 0; i < reps; ++i) times.push_back(time_once(body, iterations));
    return median(times);
}

// Older interface: one row from two separate measure() figures, without a goal.
inline void row(const char *name, double ours, double reference) {
    print_row(name, ours, reference, reference > 0 ? ours / reference : 0, 0);
}

}  // namespace bench

#endif
