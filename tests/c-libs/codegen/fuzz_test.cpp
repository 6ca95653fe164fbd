// "generate" given malformed units, as a compiler with a bug could hand
// them over: each CFG test program mutated in one place at a time with a
// fixed seed (cfg-mutate.hpp), each mutant compiled in a child process.
// A mutant either compiles or stops the child with an "LLVM ERROR:" line
// of the code generator's own.  None may end it by a signal (an assertion
// or a crash inside LLVM), hang it, or get as far as the module verifier:
// a mutant whose module is broken has passed a check missing from the
// translation, and was handed to IRBuilder with operands it does not take.
// The mutants' code is not run: a mutated program may fault or loop by
// its own meaning.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "cfg-build.hpp"
#include "cfg-mutate.hpp"
#include "cfg-programs.hpp"
#include "codegen-test.h"
#include "fork-child.h"

namespace {

using namespace talvo::cfgtest;

constexpr int kMutantsPerProgram = 40;
// Far above what a mutant takes even in the sanitizer build, so that only
// a hang reaches it.
constexpr unsigned kTimeoutSeconds = 60;

struct Program {
    const char* name;
    CFG::comp_unit* (*make)();
    uint64_t seed;
};

CFG::comp_unit* chainOfThree() { return chainUnit(3); }

const Program kPrograms[] = {
    {"identity", identityUnit, 9729},
    {"crossCluster", crossClusterUnit, 9730},
    {"increment", incrementUnit, 9731},
    {"fib", fibUnit, 9732},
    {"sumList", sumListUnit, 9733},
    {"loopSum", loopSumUnit, 9734},
    {"dotProduct", dotProductUnit, 9735},
    {"switchDispatch", switchDispatchUnit, 9736},
    {"chain", chainOfThree, 9737},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Empty when the child ended as a mutant may; else what was wrong.
std::string Fault(int status, const std::string& err)
{
    if (ChildSignal(status) == SIGALRM) return "hung for " + std::to_string(kTimeoutSeconds) + " s";
    if (ChildSignal(status) != 0) return DescribeWaitStatus(status) + ": " + err;
    if (ChildExitCode(status) == 0) return "";
    const std::string line = FirstLine(err);
    const bool ours = ChildExitCode(status) == 1 && line.rfind("LLVM ERROR: ", 0) == 0 &&
                      !Contains(line, " is broken: ") && !Contains(line, "Cannot select") &&
                      !Contains(err, "Assertion") && !Contains(err, "UNREACHABLE") && !Contains(err, "Stack dump");
    return ours ? "" : DescribeWaitStatus(status) + ": " + err;
}

std::string ReadAll(FILE* f)
{
    std::string s;
    rewind(f);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

class Mutants : public CodeGenTest, public testing::WithParamInterface<Program> {
protected:
    // The child's wait status and what it wrote on its standard error.
    int GenerateInChild(const std::string& pickle, std::string& err)
    {
        FILE* f = tmpfile();
        if (f == nullptr) throw std::runtime_error("tmpfile failed");
        const int status = RunInChild([&] {
            dup2(fileno(f), STDERR_FILENO);
            signal(SIGALRM, SIG_DFL);
            alarm(kTimeoutSeconds);
            Generate("mutant.sml", pickle);
            return 0;
        });
        err = ReadAll(f);
        fclose(f);
        return status;
    }
};

TEST_P(Mutants, CompileOrAreRefusedByName)
{
    const std::string pristine = pickle(*std::unique_ptr<CFG::comp_unit>(GetParam().make()));
    // The context is made here, once: every child starts with it.
    Generate("pristine.sml", pristine);

    UnitMutator mutator(GetParam().seed);
    int refused = 0;
    for (int i = 0; i < kMutantsPerProgram; i++) {
        std::unique_ptr<CFG::comp_unit> unit(readUnit(pristine));
        const std::string what = mutator.mutate(*unit);
        std::string err;
        const int status = GenerateInChild(pickle(*unit), err);
        const std::string fault = Fault(status, err);
        EXPECT_EQ(fault, "") << "mutant " << i << " of " << GetParam().name << ": " << what << "\n"
                             << show(*unit).substr(0, 4000);
        refused += ChildExitCode(status) == 1 ? 1 : 0;
    }
    std::printf("%s: %d mutants, %d compiled, %d refused\n", GetParam().name, kMutantsPerProgram,
                kMutantsPerProgram - refused, refused);
}

INSTANTIATE_TEST_SUITE_P(Programs, Mutants, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

}  // namespace
