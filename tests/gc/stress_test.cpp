// A seeded random mutator: builds object graphs of every kind, mutates
// them through the store list as generated code does, keeps weak pointers,
// and after every collection checks the heap and compares the live graph,
// object by object and with its sharing, against a shadow model kept in
// C++.  Weak pointers whose targets the model finds unreachable may be
// nulled; reachable ones must not be.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bigobj.h"
#include "gc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

// A value of the model: a node index, or an immediate word.
struct SVal {
    int node = -1;
    MLValue imm = MLUnit;
};

struct SNode {
    enum Kind { Record, Ref, Array, Vector, String, Real, BoxedWord, Weak, Code } kind;
    std::vector<SVal> fields;  // Weak: one field, node -1 once nulled
    std::string bytes;         // String, Code
    uint64_t bits = 0;         // Real, BoxedWord
};

constexpr int NumRoots = 48;

class Mutator {
public:
    Mutator(uint64_t seed, int numGens) : t_(128 * 1024, numGens), rng_(seed), numGens_(numGens)
    {
        msp_ = t_.msp;
        msp_->calleeSave[0] = ML_AllocArray(msp_, NumRoots, MLUnit);
        roots_.resize(NumRoots);
    }

    void Run(int steps)
    {
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); i++) Step();
        Collect(numGens_);
    }

    int collections = 0;

private:
    TestHeap t_;
    MLState* msp_;
    std::mt19937_64 rng_;
    int numGens_;
    std::vector<SNode> nodes_;
    std::vector<SVal> roots_;

    int Rand(int n) { return int(rng_() % uint64_t(n)); }
    Word* RootSlots() { return PtrOf(SeqData(msp_->calleeSave[0])); }

    // ---- navigating the heap and the model in step ----

    MLValue Field(MLValue h, const SNode& n, size_t i)
    {
        switch (n.kind) {
        case SNode::Array:
        case SNode::Vector: return PtrOf(SeqData(h))[i];
        default: return PtrOf(h)[i];
        }
    }

    static bool Navigable(const SNode& n)
    {
        return (n.kind == SNode::Record || n.kind == SNode::Ref || n.kind == SNode::Array || n.kind == SNode::Vector) &&
               !n.fields.empty();
    }

    // A value reachable from the roots, in the heap and in the model.
    void Pick(MLValue& h, SVal& s)
    {
        if (Rand(5) == 0) {
            s = SVal{-1, MkInt(Rand(1000) - 500)};
            h = s.imm;
            return;
        }
        int r = Rand(NumRoots);
        h = RootSlots()[r];
        s = roots_[r];
        for (int depth = Rand(4); depth > 0 && s.node >= 0 && Navigable(nodes_[s.node]); depth--) {
            const SNode& n = nodes_[s.node];
            size_t i = size_t(Rand(int(n.fields.size())));
            h = Field(h, n, i);
            s = n.fields[i];
        }
    }

    std::vector<SVal> PickMany(size_t k, std::vector<MLValue>& hs)
    {
        std::vector<SVal> ss(k);
        hs.resize(k);
        for (size_t i = 0; i < k; i++) Pick(hs[i], ss[i]);
        return ss;
    }

    SVal NewNode(SNode n)
    {
        nodes_.push_back(std::move(n));
        return SVal{int(nodes_.size() - 1), 0};
    }

    void SetRoot(MLValue h, SVal s)
    {
        int r = Rand(NumRoots);
        StoreWithBarrier(msp_, RootSlots() + r, h);
        roots_[r] = s;
    }

    // ---- operations ----

    void Step()
    {
        int minorBefore = t_.heap()->numMinorGCs;
        if (NeedGC(msp_, 16384)) Collect(0);
        int op = Rand(100);
        if (op < 20) NewRecord();
        else if (op < 27) NewRef();
        else if (op < 33) NewSeq(SNode::Array);
        else if (op < 38) NewSeq(SNode::Vector);
        else if (op < 45) NewString(size_t(Rand(80)));
        else if (op < 49) NewBoxed();
        else if (op < 54) NewWeak();
        else if (op < 72) Mutate();
        else if (op < 80) SetRoot(MLUnit, SVal{});
        else if (op < 82) NewString(size_t(4096 + Rand(4000)));
        else if (op < 84) LargeArray();
        else if (op < 85) LargeVector();
        else if (op < 86) LargeConcat();
        else if (op < 87) NewCode();
        else if (op < 90) Collect(Rand(numGens_ + 2) - 1);
        if (t_.heap()->numMinorGCs != minorBefore) Verify();
    }

    void Collect(int level)
    {
        InvokeGC(msp_, level);
        Verify();
    }

    void NewRecord()
    {
        std::vector<MLValue> hs;
        std::vector<SVal> ss = PickMany(size_t(1 + Rand(6)), hs);
        MLValue h = MkTuple(msp_, hs);
        SetRoot(h, NewNode({SNode::Record, ss, "", 0}));
    }

    void NewRef()
    {
        std::vector<MLValue> hs;
        std::vector<SVal> ss = PickMany(1, hs);
        SetRoot(MkRef(msp_, hs[0]), NewNode({SNode::Ref, ss, "", 0}));
    }

    void NewSeq(SNode::Kind kind)
    {
        std::vector<MLValue> hs;
        std::vector<SVal> ss = PickMany(size_t(Rand(9)), hs);
        MLValue h = kind == SNode::Array ? MkArray(msp_, hs) : MkVector(msp_, hs);
        SetRoot(h, NewNode({kind, ss, "", 0}));
    }

    std::string RandomBytes(size_t len)
    {
        std::string s(len, '\0');
        for (char& c : s) c = char(' ' + Rand(90));
        return s;
    }

    void NewString(size_t len)
    {
        std::string s = RandomBytes(len);
        MLValue h = ML_AllocString(msp_, len);
        memcpy(StringChars(h), s.data(), len);
        SetRoot(h, NewNode({SNode::String, {}, s, 0}));
    }

    void NewBoxed()
    {
        uint64_t bits = rng_();
        if (Rand(2)) {
            double d = double(bits % 100000) / 7.0;
            memcpy(&bits, &d, sizeof d);
            SetRoot(MkReal(msp_, d), NewNode({SNode::Real, {}, "", bits}));
        } else {
            SetRoot(MkWord(msp_, bits), NewNode({SNode::BoxedWord, {}, "", bits}));
        }
    }

    void NewWeak()
    {
        MLValue h;
        SVal s;
        Pick(h, s);
        // The collector does not take weak pointers to code objects.
        if (s.node < 0 || nodes_[s.node].kind == SNode::Code) return;
        SetRoot(MkWeak(msp_, h), NewNode({SNode::Weak, {s}, "", 0}));
    }

    void Mutate()
    {
        MLValue h;
        SVal s;
        Pick(h, s);
        if (s.node < 0) return;
        SNode::Kind kind = nodes_[s.node].kind;
        if (kind != SNode::Ref && !(kind == SNode::Array && !nodes_[s.node].fields.empty())) return;
        size_t i = kind == SNode::Ref ? 0 : size_t(Rand(int(nodes_[s.node].fields.size())));
        Word* slot = kind == SNode::Ref ? PtrOf(h) : PtrOf(SeqData(h)) + i;
        MLValue vh;
        SVal vs;
        Pick(vh, vs);
        StoreWithBarrier(msp_, slot, vh);
        nodes_[s.node].fields[i] = vs;
    }

    // The initial value is held by ML_AllocArray itself across its collection.
    void LargeArray()
    {
        MLValue h;
        SVal s;
        Pick(h, s);
        size_t n = size_t(513 + Rand(300));
        MLValue a = ML_AllocArray(msp_, n, h);
        SetRoot(a, NewNode({SNode::Array, std::vector<SVal>(n, s), "", 0}));
    }

    void LargeVector()
    {
        const size_t n = 600;
        if (NeedGC(msp_, 24 * n + 64)) Collect(0);
        std::vector<MLValue> hs;
        std::vector<SVal> ss = PickMany(n, hs);
        MLValue v = ML_AllocVector(msp_, n, MkList(msp_, hs));
        SetRoot(v, NewNode({SNode::Vector, ss, "", 0}));
    }

    void LargeConcat()
    {
        std::vector<MLValue> h1, h2;
        std::vector<SVal> s1 = PickMany(size_t(200 + Rand(200)), h1);
        std::vector<SVal> s2 = PickMany(size_t(200 + Rand(200)), h2);
        MLValue r1 = MkTuple(msp_, h1);
        MLValue r2 = MkTuple(msp_, h2);
        MLValue r = RecordConcat(msp_, r1, r2);
        s1.insert(s1.end(), s2.begin(), s2.end());
        SetRoot(r, NewNode({SNode::Record, s1, "", 0}));
    }

    void NewCode()
    {
        size_t len = size_t(64 + Rand(3000)) & ~size_t(7);
        std::string code = RandomBytes(len);
        memset(&code[len - 16], 0, 16);
        memcpy(&code[len - 16], "unit.sml", 8);
        code[len - 1] = 2;
        MLValue c = ML_AllocCode(msp_, code.data(), len);
        SetRoot(c, NewNode({SNode::Code, {}, code, 0}));
    }

    // ---- checking ----

    std::vector<bool> StrongReach()
    {
        std::vector<bool> seen(nodes_.size());
        std::vector<int> stack;
        for (const SVal& r : roots_)
            if (r.node >= 0) stack.push_back(r.node);
        while (!stack.empty()) {
            int n = stack.back();
            stack.pop_back();
            if (seen[n]) continue;
            seen[n] = true;
            if (nodes_[n].kind == SNode::Weak) continue;
            for (const SVal& f : nodes_[n].fields)
                if (f.node >= 0) stack.push_back(f.node);
        }
        return seen;
    }

    void Verify()
    {
        collections++;
        ASSERT_EQ(CheckHeap(msp_), "") << "after collection " << collections;
        std::vector<bool> strong = StrongReach();
        std::unordered_map<MLValue, int> h2s;
        std::unordered_map<int, MLValue> s2h;
        std::vector<std::pair<MLValue, SVal>> work;
        for (int i = 0; i < NumRoots; i++) work.push_back({RootSlots()[i], roots_[i]});
        while (!work.empty()) {
            auto [h, s] = work.back();
            work.pop_back();
            if (s.node < 0) {
                ASSERT_EQ(h, s.imm);
                continue;
            }
            ASSERT_TRUE(IsBoxed(h)) << "node " << s.node;
            auto hi = h2s.find(h);
            if (hi != h2s.end()) {
                ASSERT_EQ(hi->second, s.node) << "two model nodes share one object";
                continue;
            }
            auto si = s2h.find(s.node);
            ASSERT_TRUE(si == s2h.end()) << "one model node became two objects";
            h2s[h] = s.node;
            s2h[s.node] = h;
            CompareNode(h, nodes_[s.node], strong, work);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    void CompareNode(MLValue h, SNode& n, const std::vector<bool>& strong, std::vector<std::pair<MLValue, SVal>>& work)
    {
        auto pushAll = [&](const Word* p) {
            for (size_t i = 0; i < n.fields.size(); i++) work.push_back({p[i], n.fields[i]});
        };
        switch (n.kind) {
        case SNode::Record:
            ASSERT_EQ(RecordLength(h), n.fields.size());
            pushAll(PtrOf(h));
            break;
        case SNode::Ref:
            ASSERT_EQ(ObjDesc(h), DescRef);
            pushAll(PtrOf(h));
            break;
        case SNode::Array:
        case SNode::Vector:
            ASSERT_EQ(ObjDesc(h), n.kind == SNode::Array ? DescPolyArr : DescPolyVec);
            ASSERT_EQ(SeqLen(h), int64_t(n.fields.size()));
            pushAll(PtrOf(SeqData(h)));
            break;
        case SNode::String:
            ASSERT_EQ(ObjDesc(h), DescString);
            ASSERT_EQ(GetString(h), n.bytes);
            break;
        case SNode::Real:
        case SNode::BoxedWord:
            ASSERT_EQ(ObjDesc(h), n.kind == SNode::Real ? DescBoxedReal : DescBoxedWord);
            ASSERT_EQ(PtrOf(h)[0], n.bits);
            break;
        case SNode::Weak: {
            SVal& target = n.fields[0];
            if (ObjDesc(h) == DescNulledWeak) {
                ASSERT_EQ(PtrOf(h)[0], MLUnit);
                ASSERT_FALSE(target.node >= 0 && strong[target.node]) << "a reachable target was nulled";
                target = SVal{};
                break;
            }
            ASSERT_EQ(ObjDesc(h), DescWeak);
            ASSERT_GE(target.node, 0) << "a nulled weak pointer came back";
            if (strong[target.node]) work.push_back({PtrOf(h)[0], target});
            break;
        }
        case SNode::Code:
            ASSERT_EQ(AidKind(AddrToAid(h)), BigObjKind);
            ASSERT_EQ(memcmp(PtrOf(h), n.bytes.data(), n.bytes.size()), 0);
            ASSERT_STREQ(BO_AddrToCodeObjTag(h + 8), "unit.sml");
            break;
        }
    }
};

struct StressCase {
    int numGens;
    uint64_t seed;
};

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.numGens << " generations, seed " << c.seed; }

class GCStress : public testing::TestWithParam<StressCase> {};

TEST_P(GCStress, LiveGraphSurvivesEveryCollection)
{
    Mutator m(GetParam().seed, GetParam().numGens);
    m.Run(30000);
    EXPECT_GT(m.collections, 20);
}

INSTANTIATE_TEST_SUITE_P(Generations, GCStress,
                         testing::Values(StressCase{1, 1}, StressCase{2, 2}, StressCase{5, 3}, StressCase{5, 4},
                                         StressCase{14, 5}),
                         [](const testing::TestParamInfo<StressCase>& i) {
                             return "gens" + std::to_string(i.param.numGens) + "_seed" + std::to_string(i.param.seed);
                         });

}  // namespace
