// The objects of arena data that come from outside, a heap image's or a
// blast's: how many data words each descriptor gives, and the map of the
// words at which the objects start, against which the readers check every
// pointer into the data.
//
// A pointer to an object names its first data word, the word after its
// descriptor; a pair of a pair arena has no descriptor, and its pointer
// names the pair's first word.  So a reader that lets a pointer through
// only where the map has a start gives the collections, which read the
// word before a pointer as its object's descriptor, none into the middle
// of an object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "heap.h"

// The data words of an object with descriptor d in the arena of index k;
// 0 when no object of that arena has that descriptor.  An object has at
// least one data word, since a collection leaves its forward mark there:
// a length of 0 is no object either.
[[gnu::always_inline]] inline size_t ObjDataWordsIn(int k, Word d)
{
    if (!IsDescriptor(d))
        return 0;
    return ByObjShape(
        d, [k](auto index, size_t n) __attribute__((always_inline)) { return index == k ? n : 0; },
        [k](uint64_t len) __attribute__((always_inline)) {
            return k == ArrayIndex && IsSpecialKind(len) ? size_t(1) : 0;
        },
        []() __attribute__((always_inline)) { return size_t(0); },
        [](uint32_t) __attribute__((always_inline)) { return size_t(0); });
}

// A map of object starts has a bit per word of the data, set for each
// word that is an object's first data word; StartMapWords(n) words hold
// the map of n words of data.
constexpr uint64_t StartMapWords(uint64_t n) { return (n + 63) / 64; }
[[gnu::always_inline]] inline bool IsObjectStart(const uint64_t* map, uint64_t i)
{
    return ((map[i >> 6] >> (i & 63)) & 1) != 0;
}

// Walks the n words of data of the arena of index k (not the pair arena),
// object by object from word 0, wordAt(i) giving word i, sets each
// object's start in the zeroed map and calls onObject(start, len) with the
// index and the number of its data words.  The result is n when the words
// are whole objects of the arena, else the index of the first descriptor
// that no object of the arena has or whose data would end past the n
// words; the objects before it have been passed to onObject.
template <typename WordAt, typename OnObject>
[[gnu::always_inline]] inline uint64_t MapObjectStarts(int k, uint64_t n, WordAt wordAt, uint64_t* map,
                                                       OnObject onObject)
{
    // The arena's plainest objects (records, strings, array data), whose
    // length is their descriptor's length field, are told by the descriptor's
    // low seven bits alone; other descriptors take ObjDataWordsIn.
    const Word plain = k == RecordIndex ? MakeDesc(0, TagRecord)
                       : k == StringIndex ? MakeDesc(0, TagRaw)
                                          : MakeDesc(0, TagArrayData);
    for (uint64_t i = 0; i < n;) {
        // The objects that start in one word of the map, those whose
        // descriptor lies before limit, gather their bits in a register
        // that is stored once, so that no object waits for the store of the
        // one before it.
        uint64_t word = (i + 1) >> 6;
        uint64_t limit = std::min(n, word * 64 + 63);
        uint64_t bits = 0;
        do {
            Word d = wordAt(i);
            uint64_t len = (d & 0x7f) == plain ? GetDescLen(d) : ObjDataWordsIn(k, d);
            if (len - 1 >= n - i - 1) {  // len 0 too
                // A bad descriptor at the last word of a map word's span
                // begins a span past the map's last word when n is a
                // multiple of 64; bits is empty then.
                if (bits != 0)
                    map[word] = bits;
                return i;
            }
            uint64_t start = i + 1;
            bits |= uint64_t(1) << (start & 63);
            onObject(start, len);
            i = start + len;
        } while (i < limit);
        map[word] = bits;
    }
    return n;
}

template <typename WordAt>
[[gnu::always_inline]] inline uint64_t MapObjectStarts(int k, uint64_t n, WordAt wordAt, uint64_t* map)
{
    return MapObjectStarts(k, n, wordAt, map, [](uint64_t, uint64_t) __attribute__((always_inline)) {});
}

// Whether a byte vector of len bytes fits the room bytes of data at bytes.
// It may be full to its last byte (received bytes, code vectors); where it
// is not, a zero byte follows the last one, as every producer leaves it, so
// that runtime code may read its characters as a C string.
inline bool ByteVectorFits(uint64_t len, uint64_t room, const uint8_t* bytes)
{
    return len < room ? bytes[len] == 0 : len == room;
}

// Whether a sequence header of descriptor hd and length len lies over data
// of its kind with room for the length: an object of the arena of index k
// whose descriptor is dd (DescPair for a pair) and whose bytes begin at
// bytes.  A byte vector's data is raw (socket addresses are TagRaw64) and
// fits it as ByteVectorFits says.
inline bool SeqDataFits(Descriptor hd, uint64_t len, int k, Descriptor dd, const uint8_t* bytes)
{
    uint64_t words = GetDescLen(dd);
    switch (hd) {
    case DescString:
        return k == StringIndex && (GetDescTag(dd) == TagRaw || GetDescTag(dd) == TagRaw64) &&
               ByteVectorFits(len, 8 * words, bytes);
    case DescWord8Arr: return k == StringIndex && GetDescTag(dd) == TagRaw && len <= 8 * words;
    case DescRealArr: return k == StringIndex && GetDescTag(dd) == TagRaw64 && len <= words;
    case DescPolyVec: return (k == RecordIndex || k == PairIndex) && GetDescTag(dd) == TagRecord && len <= words;
    case DescPolyArr: return k == ArrayIndex && GetDescTag(dd) == TagArrayData && len <= words;
    default: return false;
    }
}
