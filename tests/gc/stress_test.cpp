// A seeded random mutator: builds object graphs of every kind, mutates
// them through the store list as generated code does, keeps weak pointers
// and follows them, puts registered C addresses into its graphs, blasts
// values out and reads them back (from a copy, in place, and later from a
// blast that has moved into the generations), blasts graphs large enough
// that the blast collection is completed rather than repaired, and exports
// its heap as an image and goes on in the heap imported from it.  After
// every collection, blast and import it checks the heap and compares the
// live graph, object by object and with its sharing, against a shadow
// model kept in C++.  Weak pointers whose targets the model finds
// unreachable may be nulled; reachable ones must not be.
//
// CI runs the fixed table at the end.  Long runs take their cases from the
// environment instead, as the product of
//   TALVO_STRESS_SEEDS  seeds, e.g. "1-300" or "4,7,9" (default "1-100"),
//   TALVO_STRESS_GENS   generation counts (default "1,2,3,5,8,14"),
//   TALVO_STRESS_ALLOC  allocation-space sizes in KiB (default "128,512"),
// when any of them is set; TALVO_STRESS_STEPS sets the steps of every case
// (default 30000).  Such a run lists its cases with --gtest_list_tests and
// splits them with GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bigobj.h"
#include "blast.h"
#include "c-globals.h"
#include "gc.h"
#include "heap-check.h"
#include "heap-image.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

// A value of the model: a node index, or an immediate word (a tagged
// integer or the address of a registered C object).
struct SVal {
    int node = -1;
    MLValue imm = MLUnit;
};

struct SNode {
    // IntList: a list of `bits` cells {i, next}, i counting down to 0 in
    // the last, which the mutator blasts and never navigates into.
    enum Kind { Record, Ref, Array, Vector, String, Real, BoxedWord, Weak, Code, IntList } kind;
    std::vector<SVal> fields;  // Weak: one field, node -1 once nulled
    std::string bytes;         // String, Code
    uint64_t bits = 0;         // Real, BoxedWord, IntList
};

constexpr int NumRoots = 48;

// ---- registered C objects ----

// Six C objects, each a descriptor and one word.  The first four lie 128
// bytes apart, so that they share one slot of the writers' cache of
// external words; the other two have slots of their own.
alignas(128) Word CObjectWords[4][16];
constexpr int NumCObjects = 6;
constexpr std::pair<int, int> CObjectAt[NumCObjects] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 3}, {1, 5}};
const char* const CObjectNames[NumCObjects] = {"stress.cobj0", "stress.cobj1", "stress.cobj2",
                                               "stress.cobj3", "stress.cobj4", "stress.cobj5"};

MLValue CObject(int i) { return PtrToML(&CObjectWords[CObjectAt[i].first][CObjectAt[i].second]); }

void RegisterCObjects()
{
    static bool done = false;
    if (done) return;
    RecordGlobals();
    for (int i = 0; i < NumCObjects; i++) {
        Word* w = PtrOf(CObject(i));
        w[-1] = MakeDesc(1, TagRecord);
        w[0] = MkInt(i);
        RecordCSymbol(CObjectNames[i], CObject(i));
    }
    done = true;
}

struct StressCase {
    int numGens;
    uint64_t seed;
    uint64_t allocKiB = 128;
};

class Mutator {
public:
    explicit Mutator(const StressCase& c) : t_(c.allocKiB * 1024, c.numGens), rng_(c.seed), numGens_(c.numGens)
    {
        RegisterCObjects();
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
    int blasts = 0;
    int completedBlasts = 0;
    int imports = 0;

private:
    TestHeap t_;
    MLState* msp_;
    std::mt19937_64 rng_;
    int numGens_;
    std::vector<SNode> nodes_;
    std::vector<SVal> roots_;
    // Blasts kept in the roots as strings, with a model of the value each
    // holds, as it was when blasted.
    struct StoredBlast {
        int string;
        SVal value;
    };
    std::vector<StoredBlast> stored_;

    int Rand(int n) { return int(rng_() % uint64_t(n)); }
    Word* RootSlots() { return PtrOf(SeqData(msp_->calleeSave[0])); }
    uint64_t AllocSzB() const { return msp_->heap->allocSzB; }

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

    SVal Immediate()
    {
        if (Rand(4) == 0) return SVal{-1, CObject(Rand(NumCObjects))};
        return SVal{-1, MkInt(Rand(1000) - 500)};
    }

    // A value reachable from the roots, in the heap and in the model; a
    // weak pointer that is not nulled leads to its target, as ML code that
    // reads it does.
    void Pick(MLValue& h, SVal& s)
    {
        if (Rand(5) == 0) {
            s = Immediate();
            h = s.imm;
            return;
        }
        int r = Rand(NumRoots);
        h = RootSlots()[r];
        s = roots_[r];
        for (int depth = Rand(4); depth > 0 && s.node >= 0; depth--) {
            const SNode& n = nodes_[s.node];
            if (n.kind == SNode::Weak) {
                if (ObjDesc(h) != DescWeak) break;
                h = PtrOf(h)[0];
                s = n.fields[0];
                continue;
            }
            if (!Navigable(n)) break;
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

    // The root slot that now holds h.
    int SetRoot(MLValue h, SVal s)
    {
        int r = Rand(NumRoots);
        StoreWithBarrier(msp_, RootSlots() + r, h);
        roots_[r] = s;
        return r;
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
        else if (op < 91) BlastPicked();
        else if (op < 92) BlastInStored();
        else if (op < 93 && Rand(8) == 0) LargeBlast();
        else if (op < 94 && Rand(25) == 0) ImageRoundTrip();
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

    // ---- blasting ----

    // The nodes that s reaches, itself first, through weak pointers too:
    // the blast collection copies their targets.
    std::vector<int> Reach(SVal s)
    {
        std::vector<int> order;
        if (s.node < 0) return order;
        std::vector<bool> seen(nodes_.size());
        std::vector<int> stack = {s.node};
        while (!stack.empty()) {
            int n = stack.back();
            stack.pop_back();
            if (seen[n]) continue;
            seen[n] = true;
            order.push_back(n);
            for (const SVal& f : nodes_[n].fields)
                if (f.node >= 0) stack.push_back(f.node);
        }
        return order;
    }

    // No fewer bytes than a blast of s takes (its objects with their
    // descriptors, and room for the headers); NoBlast when s reaches code,
    // which cannot be blasted.
    static constexpr uint64_t NoBlast = ~uint64_t(0);
    uint64_t BlastSize(SVal s)
    {
        uint64_t words = 64;
        for (int i : Reach(s)) {
            const SNode& n = nodes_[i];
            switch (n.kind) {
            case SNode::Code: return NoBlast;
            case SNode::Array:
            case SNode::Vector: words += 4 + n.fields.size(); break;
            case SNode::String: words += 4 + (n.bytes.size() + 8) / 8; break;
            case SNode::IntList: words += 3 * n.bits; break;
            default: words += 1 + n.fields.size() + 1; break;
            }
        }
        return words * WordSzB;
    }

    // A copy of the model graph of s, as reading a blast of it makes one.
    SVal CopyGraph(SVal s)
    {
        if (s.node < 0) return s;
        std::vector<int> order = Reach(s);
        std::unordered_map<int, int> copy;
        for (int n : order) copy[n] = int(nodes_.size() + copy.size());
        for (int n : order) {
            SNode c = nodes_[n];
            for (SVal& f : c.fields)
                if (f.node >= 0) f.node = copy[f.node];
            nodes_.push_back(std::move(c));
        }
        return SVal{copy[s.node], 0};
    }

    // Blasts the value of root slot r, whose model is s: checks the heap
    // after the collections of the blast, keeps the blast in a root as a
    // string and reads it back, from a copy or where it lies.
    void BlastOutAndIn(int r, SVal s)
    {
        MLValue before = RootSlots()[r];
        int genBefore = GetObjGen(before);
        MLValue blast = BlastOut(msp_, before);
        ASSERT_NE(blast, MLUnit) << "blast " << blasts;
        blasts++;
        // The collection of BlastOut leaves the older generations' objects
        // where they are, and so does a repaired blast collection; a
        // completed one moves those it reached.
        if (genBefore > 0 && RootSlots()[r] != before) completedBlasts++;
        Verify();
        if (::testing::Test::HasFatalFailure()) return;
        SVal value = CopyGraph(s);
        std::string bytes(PtrOf<char>(SeqData(blast)), size_t(SeqLen(blast)));
        SVal str = NewNode({SNode::String, {}, bytes, 0});
        int slot = SetRoot(blast, str);
        stored_.push_back({str.node, value});
        ReadBlast(slot, value, Rand(2) == 0);
    }

    // Reads the blast in root slot `slot`, where it lies in the heap or from
    // a copy of its bytes, and keeps the value, whose model is a copy of
    // `value`, in a root.
    void ReadBlast(int slot, SVal value, bool inPlace)
    {
        MLValue blast = RootSlots()[slot];
        const uint8_t* data = PtrOf<uint8_t>(SeqData(blast));
        uint64_t len = uint64_t(SeqLen(blast));
        std::vector<uint8_t> copy;
        if (!inPlace) {
            copy.assign(data, data + len);
            data = copy.data();
        }
        int error = -1;
        MLValue v = BlastIn(msp_, data, len, &error);
        ASSERT_EQ(error, 0);
        SetRoot(v, CopyGraph(value));
        Verify();
    }

    void BlastPicked()
    {
        MLValue h;
        SVal s;
        Pick(h, s);
        // The blast object must fit in the allocation space.
        if (BlastSize(s) > AllocSzB() - 4 * CCallRoomSzB) return;
        BlastOutAndIn(SetRoot(h, s), s);
    }

    // A blast kept in a root since it was made, which collections may have
    // moved into the older generations, read where it lies now.
    void BlastInStored()
    {
        if (stored_.empty()) return;
        size_t i = size_t(Rand(int(stored_.size())));
        for (int r = 0; r < NumRoots; r++)
            if (roots_[r].node == stored_[i].string) {
                ReadBlast(r, stored_[i].value, true);
                return;
            }
        stored_.erase(stored_.begin() + long(i));
    }

    // A list of n cells in a root, built with collections as the
    // allocation space fills.
    int NewIntList(uint64_t n)
    {
        SVal s = NewNode({SNode::IntList, {}, "", 0});
        int r = SetRoot(MLNil, s);
        for (uint64_t i = 0; i < n && !::testing::Test::HasFatalFailure(); i++) {
            if (NeedGC(msp_, 64)) Collect(0);
            MLValue cell = MkTuple(msp_, {MkInt(int64_t(i)), RootSlots()[r]});
            StoreWithBarrier(msp_, RootSlots() + r, cell);
            nodes_[s.node].bits = i + 1;
        }
        return r;
    }

    // A list that fills most of the largest blast the allocation space can
    // hold, moved into generation 2 (or the only one), so that the blast
    // collection copies most of what lies in that generation's pair arena
    // and may run out of room for repair records.
    void LargeBlast()
    {
        uint64_t maxCells = (AllocSzB() - 4 * CCallRoomSzB) / (2 * WordSzB);
        int r = NewIntList(maxCells / 2 + uint64_t(Rand(int(maxCells / 2))));
        int target = numGens_ < 2 ? 1 : 2;
        for (int i = 0; i < 4 && GetObjGen(RootSlots()[r]) < target && !::testing::Test::HasFatalFailure(); i++)
            Collect(target);
        if (::testing::Test::HasFatalFailure()) return;
        BlastOutAndIn(r, roots_[r]);
    }

    // ---- heap images ----

    // Exports the heap, frees it and goes on in the heap read back.  The
    // image gets a pc to resume at, return, since the reader refuses the
    // unit pc of a state that has not run ML code.
    void ImageRoundTrip()
    {
        std::string path = testing::TempDir() + "talvo-stress-" + std::to_string(getpid()) + ".img";
        msp_->pc = return_c;
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        int ok = ExportHeapImage(msp_, f);
        ASSERT_EQ(fclose(f), 0);
        ASSERT_EQ(ok, 1);
        FreeMLState(t_.msp);
        HeapParams params = {0, -1, -1};
        t_.msp = msp_ = ImportHeapImage(path.c_str(), &params);
        remove(path.c_str());
        ASSERT_EQ(msp_->heap->numGens, numGens_);
        imports++;
        Verify();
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

    void CompareIntList(MLValue h, uint64_t n)
    {
        for (uint64_t i = n; i-- > 0; h = PtrOf(h)[1]) {
            ASSERT_TRUE(IsBoxed(h)) << "cell " << i;
            ASSERT_EQ(PtrOf(h)[0], MkInt(int64_t(i)));
        }
        ASSERT_EQ(h, MLNil);
    }

    // A weak pointer that is not nulled is followed whether or not its
    // target is reachable otherwise: until a collection nulls it, ML code
    // may still read the target, so all of it must be intact.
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
            work.push_back({PtrOf(h)[0], target});
            break;
        }
        case SNode::Code:
            ASSERT_EQ(AidKind(AddrToAid(h)), BigObjKind);
            ASSERT_EQ(memcmp(PtrOf(h), n.bytes.data(), n.bytes.size()), 0);
            ASSERT_STREQ(BO_AddrToCodeObjTag(h + 8), "unit.sml");
            break;
        case SNode::IntList:
            CompareIntList(h, n.bits);
            break;
        }
    }
};

void PrintTo(const StressCase& c, std::ostream* os)
{
    *os << c.numGens << " generations, seed " << c.seed << ", " << c.allocKiB << " KiB allocation space";
}

// ---- the cases ----

// "1-3,7" as {1, 2, 3, 7}.
std::vector<uint64_t> ParseList(const char* text)
{
    std::vector<uint64_t> out;
    std::string s = text;
    for (size_t at = 0; at < s.size();) {
        size_t end = s.find(',', at);
        if (end == std::string::npos) end = s.size();
        std::string item = s.substr(at, end - at);
        size_t dash = item.find('-');
        uint64_t lo = std::stoull(item.substr(0, dash));
        uint64_t hi = dash == std::string::npos ? lo : std::stoull(item.substr(dash + 1));
        // Up to hi and no further: hi may be the largest word, past which v
        // would wrap.
        for (uint64_t v = lo; v <= hi; v++) {
            out.push_back(v);
            if (v == hi) break;
        }
        at = end + 1;
    }
    return out;
}

const char* EnvOr(const char* name, const char* dflt)
{
    const char* v = getenv(name);
    return v != nullptr && *v != '\0' ? v : dflt;
}

int Steps() { return atoi(EnvOr("TALVO_STRESS_STEPS", "30000")); }

// The fixed table: every generation count the heap treats apart (one, two,
// the default, the largest) in a small allocation space, and a larger one
// in which blasts outgrow their repair records.  The sanitizer build is
// several times slower and runs two of the larger cases.
std::vector<StressCase> FixedCases()
{
    std::vector<StressCase> cases = {{1, 1}, {2, 2}, {5, 3}, {5, 4}, {14, 5}};
#if defined(__SANITIZE_ADDRESS__)
    std::vector<StressCase> large = {{5, 3, 512}, {14, 5, 512}};
#else
    std::vector<StressCase> large = {{2, 2, 512}, {3, 6, 512}, {5, 3, 512}, {8, 4, 512}, {14, 5, 512}};
#endif
    cases.insert(cases.end(), large.begin(), large.end());
    return cases;
}

std::vector<StressCase> Cases()
{
    if (getenv("TALVO_STRESS_SEEDS") == nullptr && getenv("TALVO_STRESS_GENS") == nullptr &&
        getenv("TALVO_STRESS_ALLOC") == nullptr)
        return FixedCases();
    std::vector<StressCase> cases;
    for (uint64_t alloc : ParseList(EnvOr("TALVO_STRESS_ALLOC", "128,512")))
        for (uint64_t gens : ParseList(EnvOr("TALVO_STRESS_GENS", "1,2,3,5,8,14")))
            for (uint64_t seed : ParseList(EnvOr("TALVO_STRESS_SEEDS", "1-100")))
                cases.push_back({int(gens), seed, alloc});
    return cases;
}

// A range that ends at the largest word ends there.
TEST(StressCaseLists, RangesReachTheLargestWord)
{
    EXPECT_EQ(ParseList("1-3,7"), (std::vector<uint64_t>{1, 2, 3, 7}));
    EXPECT_EQ(ParseList("18446744073709551614-18446744073709551615"),
              (std::vector<uint64_t>{UINT64_MAX - 1, UINT64_MAX}));
}

class GCStress : public testing::TestWithParam<StressCase> {};

TEST_P(GCStress, LiveGraphSurvivesEveryCollection)
{
    Mutator m(GetParam());
    m.Run(Steps());
    EXPECT_GT(m.collections, 20);
    EXPECT_GT(m.blasts, 0);
    EXPECT_GT(m.imports, 0);
    RecordProperty("blasts", m.blasts);
    RecordProperty("completedBlasts", m.completedBlasts);
    RecordProperty("imports", m.imports);
    RecordProperty("checks", m.collections);
    // Blasts can outgrow their repair records only beside an older
    // generation (generation 1's to-spaces get an allocation space more)
    // and with an allocation space that holds such a blast.
    if (GetParam().numGens >= 2 && GetParam().allocKiB >= 512) EXPECT_GT(m.completedBlasts, 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, GCStress, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<StressCase>& i) {
                             return "gens" + std::to_string(i.param.numGens) + "_seed" + std::to_string(i.param.seed) +
                                    (i.param.allocKiB == 128 ? "" : "_alloc" + std::to_string(i.param.allocKiB));
                         });

}  // namespace
