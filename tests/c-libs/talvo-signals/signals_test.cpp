// "TALVO-Signals" as ML code uses it: every row bound by name and called
// through the run loop, and the arguments the library refuses before the
// kernel would end the process over them.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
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

// The rows are bound from ML code once, before any test builds its
// arguments: binding runs ML code, whose collection moves them.
class SignalsFromML : public CFunTest {
protected:
    SavedSignals saved_{msp_->vproc};
    std::map<std::string, const CFunction*> rows_;

    void SetUp() override
    {
        for (const CFunction* f = TALVO_Sig_Library.cfuns; f->name != nullptr; f++)
            rows_[f->name] = BindRow(Lib, f->name);
    }
    MLValue Call(const char* name, MLValue arg) { return CallFromML(msp_, ml_tail_call, *rows_.at(name), arg); }
    // The (code, name) pair; the name is never read.
    MLValue Sig(int code)
    {
        int row = SigTblIndex(code);
        return MkTuple(msp_, {MkInt(code), MkString(msp_, row < 0 ? "?" : SigTbl.consts[row].name)});
    }
    MLValue SetState(int code, int state) { return MkTuple(msp_, {Sig(code), MkInt(state)}); }
};

std::string ShowPairs(MLValue list)
{
    std::string out;
    for (MLValue p : GetList(list)) {
        if (!out.empty()) out += " ";
        out += std::to_string(GetInt(RecSel(p, 0))) + ":" + GetString(RecSel(p, 1));
    }
    return out;
}

std::string ShowMask(MLValue m) { return m == MLNone ? "NONE" : "SOME [" + ShowPairs(RecSel(m, 0)) + "]"; }

TEST_F(SignalsFromML, EveryRowBindsByNameInTableOrder)
{
    const std::pair<const char*, CFunPtr> rows[] = {
        {"listSignals", _ml_Sig_listsigs}, {"getSigState", _ml_Sig_getsigstate},
        {"setSigState", _ml_Sig_setsigstate}, {"getSigMask", _ml_Sig_getsigmask},
        {"setSigMask", _ml_Sig_setsigmask}, {"pause", _ml_Sig_pause},
    };
    const CFunction* f = TALVO_Sig_Library.cfuns;
    for (auto [name, fn] : rows) {
        ASSERT_NE(f->name, nullptr) << "missing " << name;
        EXPECT_STREQ(f->name, name);
        EXPECT_EQ(f->fn, fn) << name;
        EXPECT_EQ(BindRow(Lib, name), f) << name;
        f++;
    }
    EXPECT_EQ(f->name, nullptr);
}

TEST_F(SignalsFromML, ListSignalsIsTheTableInOrder)
{
    std::string expected;
    for (int i = 0; i < SigTbl.count; i++)
        expected += (i ? " " : "") + std::to_string(SigTbl.consts[i].id) + ":" + SigTbl.consts[i].name;
    EXPECT_EQ(ShowPairs(Call("listSignals", MLUnit)), expected);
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
        std::string readBack;
    };
    const Case cases[] = {
        {[] { return MLNone; }, "NONE"},
        {[&] { return some({}); }, "SOME []"},
        {[&] { return some({SIGINT, SIGHUP}); }, "SOME [2:INT 1:HUP]"},
        {[] { return MLNone; }, "NONE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("setSigMask", c.mask()), MLUnit);
        EXPECT_EQ(ShowMask(Call("getSigMask", MLUnit)), c.readBack);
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
    Caught c = ReadCaught(CallFromML(msp_, ml_catch, *rows_.at("setSigState"), SetState(SIGUSR1, 7)));
    ASSERT_TRUE(c.raised);
    EXPECT_EQ(ReadSysErr(c.value).err, EINVAL);
    EXPECT_EQ(GetSignalState(msp_->vproc, SIGUSR1), SigStateDefault);
}

}  // namespace
