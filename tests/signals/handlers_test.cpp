// The operating-system handlers: what they count, and what they change in
// the interrupted machine context.
#include <gtest/gtest.h>

#include <csignal>
#include <ucontext.h>

#include "asm-entries.h"
#include "ml-globals.h"
#include "ml-values.h"
#include "runtime-globals.h"
#include "signal-context.h"
#include "signals.h"
#include "test-heap.h"

namespace {

using SigInfoHandlerForTest = void (*)(int, siginfo_t*, void*);

// Both values are nonzero and differ, so a zeroed limit or a swapped register shows up in the
// checks.
constexpr uint64_t SomeLimit = 0x7f0000001000;
constexpr uint64_t SomePC = 0x7f0000002468;

// A machine context with just the two registers that the tests look at: the limit pointer in R14
// and the program counter in RIP. The rest is zero.
ucontext_t Context()
{
    ucontext_t uc = {};
    uc.uc_mcontext.gregs[REG_R14] = greg_t(SomeLimit);
    uc.uc_mcontext.gregs[REG_RIP] = greg_t(SomePC);
    return uc;
}

struct CountCase {
    const char* name;
    uint64_t inML, handlerPending, inSigHandler;
    bool arms;  // sets handlerPending and zeroes the limit register
};

// Every signal is counted, but the context is changed only if ML code runs, no handler is pending
// and no ML handler is active. A limit register of zero makes the next limit test of the ML code
// fail, which is how it gets to stop at a point where the handler can run.
TEST(CSigHandler, CountsAndArmsOnlyRunningMLCode)
{
    const CountCase cases[] = {
        {"ML code runs", 1, 0, 0, true},
        {"runtime code runs", 0, 0, 0, false},
        {"handler already pending", 1, 1, 0, false},
        {"ML handler running", 1, 0, 1, false},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestHeap h;
        VProcState* vsp = h.msp->vproc;
        vsp->inML = c.inML;
        vsp->handlerPending = c.handlerPending;
        vsp->inSigHandler = c.inSigHandler;
        ucontext_t uc = Context();
        CSigHandler(SIGUSR1, nullptr, &uc);
        // In the arming case this second call finds handlerPending already set by the first. It
        // must still count, and must leave the context as it is.
        CSigHandler(SIGUSR1, nullptr, &uc);
        EXPECT_EQ(vsp->sigCounts[SIGUSR1].nReceived, 2u);
        EXPECT_EQ(vsp->totalSigsReceived, 2u);
        EXPECT_EQ(vsp->sigCounts[SIGUSR1].nHandled, 0u);
        // Where nothing is armed, the flag has to keep the value that the case started with, which
        // is 1 for the pending one.
        EXPECT_EQ(vsp->handlerPending, c.arms ? 1u : c.handlerPending);
        EXPECT_EQ(SigContextLimitPtr(&uc), c.arms ? 0 : SomeLimit);
        EXPECT_EQ(SigContextPC(&uc), SomePC);
    }
}

// The same counting through the kernel. raise returns only after the handler has run, so two calls
// give two separate counts and do not merge into one. No ML code is running, so nothing gets
// armed.
TEST(CSigHandler, CountsARaisedSignal)
{
    TestHeap h;
    VProcState* vsp = h.msp->vproc;
    SetSignalState(vsp, SIGUSR2, SigStateEnabled);
    raise(SIGUSR2);
    raise(SIGUSR2);
    SetSignalState(vsp, SIGUSR2, SigStateDefault);
    EXPECT_EQ(vsp->sigCounts[SIGUSR2].nReceived, 2u);
    EXPECT_EQ(vsp->totalSigsReceived, 2u);
    EXPECT_EQ(vsp->handlerPending, 0u);
}

// The handler does not deal with the fault itself: it saves the faulting address in faultPC and
// rewrites the program counter in the context, so that returning from the signal continues at
// request_fault. The limit register must come through unchanged, unlike in CSigHandler.
TEST(FaultHandler, SendsMLCodeToRequestFault)
{
    TestHeap h;
    h.msp->vproc->inML = 1;
    ucontext_t uc = Context();
    FaultHandler(SIGFPE, nullptr, &uc);
    EXPECT_EQ(h.msp->faultPC, SomePC);
    EXPECT_EQ(SigContextPC(&uc), reinterpret_cast<uint64_t>(&request_fault));
    EXPECT_EQ(SigContextLimitPtr(&uc), SomeLimit);
}

// The processor traps on a zero divisor, and the kernel delivers that as SIGFPE, which is signal 8
// in the message expected below.
void DivideByZero()
{
    long q = 0, zero = 0;
    // In assembly, so that no sanitizer checks the division first.
    asm volatile("cqto\n\tidivq %2" : "+a"(q) : "d"(0L), "r"(zero) : "cc");
}

TEST(FaultHandlerDeath, FaultOutsideMLCodeIsFatal)
{
    // In this style the child process runs the test again from its start up to the death
    // statement, so the command name set next is in place there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MLCmdName = "sig";
    auto run = [] {
        TestHeap h;
        InitFaultHandlers();
        DivideByZero();
    };
    // The address of the faulting instruction varies between builds, so the pattern accepts any
    // hexadecimal number for it.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                "sig: Fatal error -- bogus fault not in ML: pc = 0x[0-9a-f]+, sig = 8\n\n");
}

// The handler adds 1 to the raw word, not to the tagged integer in it. MkInt(0) is stored as the
// word 1, so an element hit once reads 2 and an untouched one still reads 1.
TEST(ProfSigHandler, CountsTheSelectedRawWord)
{
    TestHeap h;
    MLValue counts = MkArray(h.msp, {MkInt(0), MkInt(0), MkInt(0)});
    ProfCntArray = counts;
    // A plain address into the heap, which is right only as long as no collection moves the array.
    const Word* data = PtrOf(SeqData(counts));
    const struct { int64_t index; std::vector<Word> after; } cases[] = {
        {2, {1, 1, 2}},
        {0, {2, 1, 2}},
        {3, {2, 1, 2}},   // outside: lost
        {-1, {2, 1, 2}},
    };
    // The array is not reset between cases, so each expected state builds on the one before: index
    // 2 gives {1, 1, 2}, then index 0 gives {2, 1, 2}, and the two indices outside change nothing.
    for (const auto& c : cases) {
        _ProfCurrent.word = INT_CtoML(c.index);
        ProfSigHandler(SIGVTALRM, nullptr, nullptr);
        EXPECT_EQ(std::vector<Word>(data, data + 3), c.after) << c.index;
    }
    // Now as a real signal, which shows that the handler is installed: element 1 goes from 1 to 2.
    EnableProfSignals();
    _ProfCurrent.word = INT_CtoML(1);
    raise(SIGVTALRM);
    DisableProfSignals();
    EXPECT_EQ(data[1], 2u);
    // These globals outlive the test, while the array belongs to its heap, so they must not go on
    // referring to it.
    ProfCntArray = MLUnit;
    _ProfCurrent.word = INT_CtoML(0);
    EXPECT_EQ(GetSignalState(h.msp->vproc, SIGVTALRM), SigStateDefault);
}

// Checks a sample of ten signals, with the fault signals among them, not the whole set.
bool BlocksAll(const sigset_t& mask)
{
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGFPE, SIGSEGV, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGCHLD})
        if (!sigismember(&mask, sig)) return false;
    return true;
}

// Every action the runtime installs blocks all signals while it runs; the
// handlers also get the machine context.
TEST(SignalInstall, HandlersGetTheContextAndAFullMask)
{
    TestHeap h;
    VProcState* vsp = h.msp->vproc;
    // The installers are lambdas without captures, so they convert to one plain function pointer
    // type, whether or not they need the vproc.
    const struct {
        const char* name;
        int sig;
        void (*install)(VProcState*);
        SigInfoHandlerForTest handler;  // null: SIG_DFL or SIG_IGN, without flags
    } cases[] = {
        {"fault handler", SIGFPE, [](VProcState*) { InitFaultHandlers(); }, FaultHandler},
        {"profiling", SIGVTALRM, [](VProcState*) { EnableProfSignals(); }, ProfSigHandler},
        {"enabled", SIGUSR1, [](VProcState* v) { SetSignalState(v, SIGUSR1, SigStateEnabled); }, CSigHandler},
        {"ignored", SIGUSR1, [](VProcState* v) { SetSignalState(v, SIGUSR1, SigStateIgnore); }, nullptr},
        {"default", SIGUSR1, [](VProcState* v) { SetSignalState(v, SIGUSR1, SigStateDefault); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.install(vsp);
        struct sigaction sa;
        // With a null new action, sigaction only reads the one in force.
        ASSERT_EQ(sigaction(c.sig, nullptr, &sa), 0);
        EXPECT_TRUE(BlocksAll(sa.sa_mask));
        // The system may keep sa_handler and sa_sigaction in the same storage, so sa_sigaction
        // means something only when SA_SIGINFO is set.
        if (c.handler != nullptr) {
            EXPECT_TRUE(sa.sa_flags & SA_SIGINFO);
            EXPECT_EQ(sa.sa_sigaction, c.handler);
        } else {
            EXPECT_FALSE(sa.sa_flags & SA_SIGINFO);
        }
    }
    // Signal actions belong to the process and not to the TestHeap. The fault and profiling
    // handlers installed by the first two cases are still in place here and would carry over into
    // later tests.
    ResetSignalHandlers();
}

// The reset covers only signals that have a handler of the runtime. SIGUSR2 is merely ignored, so
// it stays that way and the test has to put it back itself.
TEST(ResetSignalHandlers, PutsBackTheDefaults)
{
    TestHeap h;
    VProcState* vsp = h.msp->vproc;
    InitFaultHandlers();
    EnableProfSignals();
    SetSignalState(vsp, SIGUSR1, SigStateEnabled);
    SetSignalState(vsp, SIGUSR2, SigStateIgnore);
    ResetSignalHandlers();
    struct sigaction sa;
    sigaction(SIGFPE, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
    EXPECT_EQ(GetSignalState(vsp, SIGVTALRM), SigStateDefault);
    EXPECT_EQ(GetSignalState(vsp, SIGUSR1), SigStateDefault);
    EXPECT_EQ(GetSignalState(vsp, SIGUSR2), SigStateIgnore);  // not a handler of the runtime
    SetSignalState(vsp, SIGUSR2, SigStateDefault);
}

}  // namespace
