// Timing helpers shared by the benchmark programs.  The machines are
// shared and noisy, so a measurement is repeated, interleaved with its
// baseline, and reported as the minimum and the median of the rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

template <typename F>
double Seconds(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The times of one measurement over several rounds.
struct Samples {
    std::vector<double> s;

    void Add(double x) { s.push_back(x); }
    double Min() const { return *std::min_element(s.begin(), s.end()); }
    double Median() const
    {
        std::vector<double> v = s;
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
};

}  // namespace bench
