// "TALVO-Signals" as ML code uses it: every row bound by name and called
// through the run loop, and the arguments the library refuses before the
// kernel would end the process over them.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "cfun-test.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "signals.h"
#include "talvo-signals/talvo-sig.h"

namespace {

constexpr const char* Lib = "TALVO-Signals";

// Puts back the actions of every signal of SigTbl, the GC signal's state
// and the process's mask.
class SavedSignals {
public:
    explicit SavedSignals(VProcState* vsp) : vsp_(vsp), gcState_(vsp->gcSigState)
    {
        for (int i = 0; i < NumSysSigs; i++) sigaction(SigTbl.consts[i].id, nullptr, &actions_[i]);
        sigprocmask(SIG_BLOCK, nullptr, &mask_);
    }
    ~SavedSignals()
    {
        for (int i = 0; i < NumSysSigs; i++) sigaction(SigTbl.consts[i].id, &actions_[i], nullptr);
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
        vsp_->gcSigState = gcState_;
    }

private:
    VProcState* vsp_;
    int32_t gcState_;
    struct sigaction actions_[NumSysSigs];
    sigset_t mask_;
};

// Rows are looked up without ML code, which would collect and move the
// arguments already built; TableHolds shows that ML code binds the same.
class SignalsFromML : public CFunTest {
protected:
    SavedSignals saved_{msp_->vproc};

    const CFunction& Row(const char* name) { return *PtrOf<const CFunction>(BindCFun(Lib, name)); }
    MLValue Call(const char* name, MLValue arg) { return CallFromML(msp_, ml_tail_call, Row(name), arg); }
    // The (code, name) pair; the name is never read.
    MLValue Sig(int code)
    {
        int row = SigTblIndex(code);
        return MkTuple(msp_, {MkInt(code), MkString(msp_, row < 0 ? "?" : SigTbl.consts[row].name)});
    }
    MLValue SetState(int code, int state) { return MkTuple(msp_, {Sig(code), MkInt(state)}); }
};

using Pairs = std::vector<std::pair<int64_t, std::string>>;

Pairs ReadPairs(MLValue list)
{
    Pairs out;
    for (MLValue p : GetList(list)) out.emplace_back(GetInt(RecSel(p, 0)), GetString(RecSel(p, 1)));
    return out;
}

// NONE as nullopt.
std::optional<Pairs> ReadMask(MLValue m)
{
    if (m == MLNone) return std::nullopt;
    return ReadPairs(RecSel(m, 0));
}

TEST_F(SignalsFromML, EveryRowBindsByNameInTableOrder)
{
    EXPECT_TRUE(TableHolds(TALVO_Sig_Library, {
        {"listSignals", _ml_Sig_listsigs},
        {"getSigState", _ml_Sig_getsigstate},
        {"setSigState", _ml_Sig_setsigstate},
        {"getSigMask", _ml_Sig_getsigmask},
        {"setSigMask", _ml_Sig_setsigmask},
        {"pause", _ml_Sig_pause},
    }));
}

TEST_F(SignalsFromML, ListSignalsIsTheTableInOrder)
{
    Pairs table;
    for (int i = 0; i < SigTbl.count; i++) table.emplace_back(SigTbl.consts[i].id, SigTbl.consts[i].name);
    EXPECT_EQ(ReadPairs(Call("listSignals", MLUnit)), table);
}

TEST_F(SignalsFromML, StateOfUSR1RoundTrips)
{
    EXPECT_EQ(Call("getSigState", Sig(SIGUSR1)), MkInt(SigStateDefault));
    for (int state : {SigStateEnabled, SigStateIgnore, SigStateDefault}) {
        EXPECT_EQ(Call("setSigState", SetState(SIGUSR1, state)), MLUnit);
        EXPECT_EQ(Call("getSigState", Sig(SIGUSR1)), MkInt(state)) << state;
    }
}

// Each mask is built just before its call, as every call collects.
TEST_F(SignalsFromML, MaskRoundTrips)
{
    auto some = [&](std::vector<int> codes) {
        std::vector<MLValue> sigs;
        for (int code : codes) sigs.push_back(Sig(code));
        return MkTuple(msp_, {MkList(msp_, sigs)});
    };
    struct Case {
        std::function<MLValue()> mask;
        std::optional<Pairs> readBack;
    };
    const Case cases[] = {
        {[] { return MLNone; }, std::nullopt},
        {[&] { return some({}); }, Pairs{}},
        {[&] { return some({SIGINT, SIGHUP}); }, Pairs{{SIGINT, "INT"}, {SIGHUP, "HUP"}}},
        {[] { return MLNone; }, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("setSigMask", c.mask()), MLUnit);
        EXPECT_EQ(ReadMask(Call("getSigMask", MLUnit)), c.readBack);
    }
}

// Called directly: a signal that came while ML code ran would go to the ML
// handler, and the wait would never end.
TEST_F(SignalsFromML, PauseReturnsAfterAnEnabledSignal)
{
    VProcState* vsp = msp_->vproc;
    Call("setSigState", SetState(SIGALRM, SigStateEnabled));
    uint64_t before = vsp->sigCounts[SIGALRM].nReceived;
    itimerval once = {{0, 0}, {0, 20000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &once, nullptr), 0);
    EXPECT_EQ(_ml_Sig_pause(msp_, MLUnit), MLUnit);
    EXPECT_EQ(vsp->sigCounts[SIGALRM].nReceived, before + 1);
}

// Codes outside SigTbl and states outside 0 to 2 raise SysErr (EINVAL) and
// change nothing: not USR1's action, not FPE's fault handler, not the GC
// signal's state.
TEST_F(SignalsFromML, RefusesUnknownCodesAndStates)
{
    struct sigaction fpeBefore, fpeAfter;
    sigaction(SIGFPE, nullptr, &fpeBefore);
    int32_t gcBefore = msp_->vproc->gcSigState;
    // Called directly, before any ML code changes the handler.
    struct Case {
        bool get;
        int code, state;
    };
    const Case cases[] = {
        {true, 0, 0},  {true, -1, 0}, {true, 33, 0}, {true, SIGFPE, 0}, {true, SIGKILL, 0},
        {false, 33, SigStateEnabled}, {false, SIGFPE, SigStateIgnore}, {false, 0, SigStateDefault},
        {false, SIGUSR1, 3}, {false, SIGUSR1, -1}, {false, GCSignalCode, 5},
    };
    for (const Case& c : cases) {
        const char* location = c.get ? "<getsigstate>" : "<setsigstate>";
        SCOPED_TRACE(std::string(location) + " " + std::to_string(c.code) + " " + std::to_string(c.state));
        MLValue packet = c.get ? _ml_Sig_getsigstate(msp_, Sig(c.code))
                               : _ml_Sig_setsigstate(msp_, SetState(c.code, c.state));
        ASSERT_TRUE(IsRaisedSysErr(msp_, packet));
        SysErrInfo e = ReadSysErr(packet);
        EXPECT_EQ(e.message, strerror(EINVAL));
        EXPECT_EQ(e.err, EINVAL);
        EXPECT_EQ(e.traceback, std::vector<std::string>{location});
    }
    EXPECT_EQ(GetSignalState(msp_->vproc, SIGUSR1), SigStateDefault);
    EXPECT_EQ(msp_->vproc->gcSigState, gcBefore);
    sigaction(SIGFPE, nullptr, &fpeAfter);
    EXPECT_EQ(fpeAfter.sa_sigaction, fpeBefore.sa_sigaction);
    EXPECT_EQ(fpeAfter.sa_flags, fpeBefore.sa_flags);

    // And as ML code sees it.
    Caught c = ReadCaught(CallFromML(msp_, ml_catch, Row("setSigState"), SetState(SIGUSR1, 7)));
    ASSERT_TRUE(c.raised);
    EXPECT_EQ(ReadSysErr(c.value).err, EINVAL);
    EXPECT_EQ(GetSignalState(msp_->vproc, SIGUSR1), SigStateDefault);
}

}  // namespace
