// Benchmark harness: times a body with QueryPerformanceCounter over several repetitions, takes the median,
// and prints each figure beside its reference as a ratio.
#ifndef OV_BENCH_H
#define OV_BENCH_H

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// Keeps the optimiser from dropping a result.
inline volatile unsigned long long sink;
template <typename T>
inline void keep(T v) { sink = sink + static_cast<unsigned long long>(v); }

// Median seconds of `reps` runs of body() over `iterations` iterations each; per iteration.
template <typename Body>
double measure(Body body, long iterations, int reps = 7) {
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    std::vector<double> times;
    body(iterations / 10 + 1);  // warm-up
    for (int r = 0; r < reps; ++r) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        body(iterations);
        QueryPerformanceCounter(&t1);
        times.push_back(double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart) / double(iterations));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline void header(const char *title) {
    std::printf("\n%s\n%-44s %12s %12s %8s\n", title, "case", "ours ns/op", "ref ns/op", "ratio");
}

// One line: our figure, the reference figure, and ours divided by the reference (below 1 is faster).
inline void row(const char *name, double ours, double reference) {
    std::printf("%-44s %12.1f %12.1f %8.2f\n", name, ours * 1e9, reference * 1e9, ours / reference);
    std::fflush(stdout);
}

}  // namespace bench

#endif
