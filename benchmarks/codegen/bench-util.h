// What the code generator's benchmarks share: timing, the figures of a
// series of runs, and "generate" called as the run loop calls it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cfg.hpp"
#include "ml-base.h"

struct MLState;

namespace bench {

inline double Seconds(const std::function<void()>& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times of one measurement over the rounds of a run.
struct Series {
    std::vector<double> s;
    void add(double t) { s.push_back(t); }
    double min() const { return *std::min_element(s.begin(), s.end()); }
    double median() const
    {
        std::vector<double> v = s;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// "CodeGen"."generate" of the unit's pickle under the source name, called
// directly with the room that the run loop leaves a C call: the pair
// (code vector, 0).  The unit is deleted.
MLValue Generate(MLState* msp, CFG::comp_unit* unit, const char* name);
// The pickle's compilation alone.
MLValue Generate(MLState* msp, const std::string& pickle, const char* name);

}  // namespace bench
