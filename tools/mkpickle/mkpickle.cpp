// mkpickle PROGRAM FILE: writes the pickle of one of the small ML programs
// of the CFG test builders (cfg-programs.hpp) to FILE, as "CodeGen"."generate"
// takes it; the demo world carries one as a literal of its gen unit.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "cfg-build.hpp"
#include "cfg-programs.hpp"

namespace {

using namespace talvo::cfgtest;

const struct {
    const char* name;
    CFG::comp_unit* (*make)();
} programs[] = {
    {"identity", identityUnit},   {"cross-cluster", crossClusterUnit}, {"increment", incrementUnit},
    {"fib", fibUnit},             {"sum-list", sumListUnit},           {"loop-sum", loopSumUnit},
    {"dot-product", dotProductUnit}, {"switch-dispatch", switchDispatchUnit},
};

int Usage()
{
    fprintf(stderr, "usage: mkpickle PROGRAM FILE\nprograms:");
    for (const auto& p : programs) fprintf(stderr, " %s", p.name);
    fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return Usage();
    for (const auto& p : programs) {
        if (strcmp(argv[1], p.name) != 0) continue;
        try {
            writePickleFile(argv[2], *std::unique_ptr<CFG::comp_unit>(p.make()));
        } catch (const std::exception& e) {
            fprintf(stderr, "mkpickle: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    fprintf(stderr, "mkpickle: no program \"%s\"\n", argv[1]);
    return Usage();
}
