// The walk over arena data that maps object starts: every start on every
// bit of the map's words, objects across them, the place of a bad
// descriptor, and no store past the map's last word.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "heap.h"
#include "object-starts.h"

namespace {

using Objects = std::vector<std::pair<uint64_t, uint64_t>>;

Word MkIntWord(uint64_t i) { return (i << 1) | 1; }

// Records of 1 to 70 words after one of `first` words, so that over the
// values of first every descriptor falls on every word of the map's words
// and objects cross them; objects gets each one's first data word and
// length.
std::vector<Word> Records(uint64_t first, Objects* objects)
{
    std::vector<Word> data;
    auto add = [&data, objects](uint64_t len) {
        data.push_back(MakeDesc(len, TagRecord));
        objects->emplace_back(data.size(), len);
        data.insert(data.end(), len, MkIntWord(len));
    };
    add(first);
    for (uint64_t len = 1; len <= 70; len++)
        add(len);
    return data;
}

struct Walked {
    uint64_t end;
    std::vector<uint64_t> map;
    Objects objects;
};

Walked Walk(const std::vector<Word>& data)
{
    Walked w{0, std::vector<uint64_t>(StartMapWords(data.size()), 0), {}};
    w.end = MapObjectStarts(
        RecordIndex, data.size(), [&data](uint64_t i) { return data[i]; }, w.map.data(),
        [&w](uint64_t start, uint64_t len) { w.objects.emplace_back(start, len); });
    return w;
}

TEST(MapObjectStarts, MapsEveryObjectAtEveryPlace)
{
    for (uint64_t first = 1; first <= 64; first++) {
        Objects objects;
        std::vector<Word> data = Records(first, &objects);
        std::vector<uint64_t> map(StartMapWords(data.size()), 0);
        for (auto [start, len] : objects)
            map[start / 64] |= uint64_t(1) << (start % 64);
        Walked w = Walk(data);
        EXPECT_EQ(w.end, data.size()) << "first " << first;
        EXPECT_EQ(w.map, map) << "first " << first;
        EXPECT_EQ(w.objects, objects) << "first " << first;
    }
}

TEST(MapObjectStarts, StopsAtABadDescriptor)
{
    Objects objects;
    std::vector<Word> good = Records(1, &objects);
    // The descriptors of the 40th and of the last object.
    uint64_t at40 = objects[39].first - 1, last = objects.back().first - 1;
    struct Bad {
        uint64_t at;
        Word d;
        size_t before;  // objects passed on before it
    };
    for (Bad b : {Bad{at40, MakeDesc(0, TagRecord), 39}, Bad{at40, MakeDesc(3, TagRaw), 39},
                  Bad{last, MakeDesc(71, TagRecord), 70}, Bad{last, MkIntWord(5), 70}}) {
        std::vector<Word> data = good;
        data[b.at] = b.d;
        Walked w = Walk(data);
        EXPECT_EQ(w.end, b.at) << "descriptor " << b.d;
        EXPECT_EQ(w.objects.size(), b.before) << "descriptor " << b.d;
    }
}

// A bad descriptor on the last words of a map word's span, in data of a
// whole number of map words and one word more: the walk stops there and
// stores nothing past the map, whose words are followed by a guard.
TEST(MapObjectStarts, StoresOnlyInsideTheMap)
{
    const uint64_t Guard = 0x6a09e667f3bcc908;
    for (uint64_t m : {1, 2, 3})
        for (uint64_t bad : {64 * m - 2, 64 * m - 1, 64 * m}) {
            uint64_t n = std::max(64 * m, bad + 1);
            // One string up to the bad descriptor, which claims one word
            // more than the data has left.
            std::vector<Word> data(n, 0);
            data[0] = MakeDesc(bad - 1, TagRaw);
            data[bad] = MakeDesc(n - bad, TagRaw);
            std::vector<uint64_t> map(StartMapWords(n) + 1, 0);
            map.back() = Guard;
            uint64_t end = MapObjectStarts(StringIndex, n, [&data](uint64_t i) { return data[i]; }, map.data());
            EXPECT_EQ(end, bad) << "n " << n;
            EXPECT_EQ(map.back(), Guard) << "n " << n << ", bad descriptor at " << bad;
            EXPECT_EQ(map[0], uint64_t(2)) << "n " << n;
        }
}

}  // namespace
