// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

// The fastest of several runs, in seconds: the least disturbed by the rest of the machine.
inline double BestSeconds(const std::function<void()>& work, int repeats = 9)
{
    double fastest = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, took.count());
    }
    return fastest;
}

// Reports a measure against its baseline of the same run, beside the target for the ratio.
inline void ReportRatio(benchmark::State& state, double measured, double baseline, double target)
{
    state.counters["ratio"] = measured / baseline;
    state.counters["target"] = target;
    state.counters["ms"] = measured * 1000;
    state.counters["baseline_ms"] = baseline * 1000;
}
