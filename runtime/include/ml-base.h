// ML values and heap-object representation.
//
// An MLValue is one 64-bit word.  Bit 0 set: a tagged integer (n is 2n+1).
// Bits 0 and 1 clear: the address of an object's first data word, in the
// heap or outside it (static objects, C records).  Bits 10: a descriptor,
// which no scan ever follows.  Every heap object except a bare pair in a
// pair arena has a descriptor in the word before its first data word:
//     (length << 7) | (tag << 2) | 2
// and at least one data word, so that a forward pointer always has a word
// of its own to be written into.
#pragma once

#include <cstddef>
#include <cstdint>

using Word = uint64_t;
using MLValue = uint64_t;
using Descriptor = uint64_t;

constexpr size_t WordSzB = 8;

// ---- immediate values ----
constexpr MLValue MLUnit = 1;
constexpr MLValue MLNil = 1;
constexpr MLValue MLNone = 1;
constexpr MLValue MLFalse = 1;
constexpr MLValue MLTrue = 3;

constexpr MLValue INT_CtoML(int64_t n) { return (static_cast<uint64_t>(n) << 1) | 1; }
constexpr int64_t INT_MLtoC(MLValue v) { return static_cast<int64_t>(v) >> 1; }
constexpr MLValue BoolToML(bool b) { return b ? MLTrue : MLFalse; }

// A pointer in the collector's sense: the two low bits are clear.
constexpr bool IsBoxed(MLValue v) { return (v & 3) == 0; }
constexpr bool IsUnboxed(MLValue v) { return (v & 3) != 0; }

inline MLValue PtrToML(const void* p) { return reinterpret_cast<MLValue>(p); }
template <typename T = Word>
inline T* PtrOf(MLValue v) { return reinterpret_cast<T*>(v); }

// ---- descriptors ----
enum DescTag : uint32_t {
    TagRecord = 0,
    TagVectorHeader = 1,
    TagArrayHeader = 2,
    TagArrayData = 3,
    TagRaw = 4,
    TagRaw64 = 5,
    TagSpecial = 6,
    TagExternal = 16,
    TagForward = 31,
};

// Length field of a sequence header's descriptor.
enum SeqKind : uint32_t {
    SeqPoly = 0,
    SeqWord8 = 1,
    SeqReal64 = 6,
};

// Length field of a TagSpecial descriptor.  The field is 57 bits wide and
// is compared whole: a length whose low 32 bits are a kind is no kind
// unless its high bits are 0.
enum SpecialKind : uint32_t {
    SpecialPlain0 = 0,
    SpecialPlain1 = 1,
    SpecialWeak = 2,
    SpecialNulledWeak = 3,
};
constexpr bool IsSpecialKind(uint64_t len) { return len <= SpecialNulledWeak; }

constexpr Descriptor MakeDesc(uint64_t len, uint32_t tag) { return (len << 7) | (tag << 2) | 2; }
constexpr uint32_t GetDescTag(Descriptor d) { return static_cast<uint32_t>((d >> 2) & 0x1f); }
constexpr uint64_t GetDescLen(Descriptor d) { return d >> 7; }
constexpr bool IsDescriptor(Word w) { return (w & 3) == 2; }

constexpr Descriptor DescPair = MakeDesc(2, TagRecord);            // 0x102
constexpr Descriptor DescPolyVec = MakeDesc(SeqPoly, TagVectorHeader);  // 0x6
constexpr Descriptor DescString = MakeDesc(SeqWord8, TagVectorHeader);  // 0x86
constexpr Descriptor DescPolyArr = MakeDesc(SeqPoly, TagArrayHeader);   // 0xa
constexpr Descriptor DescWord8Arr = MakeDesc(SeqWord8, TagArrayHeader); // 0x8a
constexpr Descriptor DescRealArr = MakeDesc(SeqReal64, TagArrayHeader); // 0x30a
constexpr Descriptor DescRef = MakeDesc(1, TagArrayData);          // 0x8e
constexpr Descriptor DescBoxedWord = MakeDesc(1, TagRaw);          // 0x92
constexpr Descriptor DescBoxedReal = MakeDesc(1, TagRaw64);        // 0x96
constexpr Descriptor DescWeak = MakeDesc(SpecialWeak, TagSpecial);       // 0x11a
constexpr Descriptor DescNulledWeak = MakeDesc(SpecialNulledWeak, TagSpecial);  // 0x19a
constexpr Descriptor DescForward = MakeDesc(0, TagForward);        // 0x7e

static_assert(DescPair == 0x102 && DescString == 0x86 && DescRealArr == 0x30a);
static_assert(DescRef == 0x8e && DescWeak == 0x11a && DescNulledWeak == 0x19a);
static_assert(DescForward == 0x7e);

// The descriptor of the object whose first data word v addresses.
inline Descriptor ObjDesc(MLValue v) { return PtrOf(v)[-1]; }

// An external word, found only in heap images and blasts: a descriptor with
// tag TagExternal, (index << 7) | 0x42, that stands for the C address
// registered under the index-th name of the stream's externs table.  No
// object in memory has such a descriptor, so the writers put external
// words in place of C addresses and the readers replace them back.
constexpr Word MakeExternal(uint64_t index) { return MakeDesc(index, TagExternal); }
constexpr bool IsExternal(Word w) { return (w & 0x7f) == MakeExternal(0); }
constexpr uint64_t ExternalIndex(Word w) { return GetDescLen(w); }
static_assert(MakeExternal(0) == 0x42 && IsExternal(MakeExternal(5)) && ExternalIndex(MakeExternal(5)) == 5);

// ---- sequence headers {data pointer, tagged length} ----
inline MLValue SeqData(MLValue hdr) { return PtrOf(hdr)[0]; }
inline int64_t SeqLen(MLValue hdr) { return INT_MLtoC(PtrOf(hdr)[1]); }
// Characters of an ML string; the data always holds a zero byte after them.
inline char* StringChars(MLValue s) { return PtrOf<char>(SeqData(s)); }

// ---- record fields ----
inline MLValue RecSel(MLValue r, size_t i) { return PtrOf(r)[i]; }
