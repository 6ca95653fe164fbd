// Writers over a file stream and over a memory buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime-globals.h"
#include "writer.h"

namespace {

// C requires a positioning call between writing and reading the same stream; rewind makes one and
// also brings the read back to byte 0, wherever the writer stopped.
std::vector<uint8_t> ReadAll(FILE* f)
{
    rewind(f);
    std::vector<uint8_t> bytes;
    // An int, not a char, so that a data byte 0xff (255) stays distinct from EOF.
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    return bytes;
}

TEST(FileWriter, WritesPutsTellsAndSeeks)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    Writer* w = WR_OpenFile(f);
    ASSERT_NE(w, nullptr);
    WR_Put(w, 0x0807060504030201);
    WR_Write(w, "abc", 3);
    // 8 bytes from WR_Put, low byte first, and 3 from WR_Write.
    EXPECT_EQ(WR_Tell(w), 11);
    // The offset counts from the start: the Z replaces the 2 at index 1, and the bytes after it
    // stay.
    WR_Seek(w, 1);
    WR_Write(w, "Z", 1);
    EXPECT_FALSE(WR_Error(w));
    WR_Free(w);  // flushes; the stream stays open
    EXPECT_EQ(ReadAll(f), (std::vector<uint8_t>{1, 'Z', 3, 4, 5, 6, 7, 8, 'a', 'b', 'c'}));
    fclose(f);
}

TEST(FileWriter, NullStreamGivesNoWriter)
{
    EXPECT_EQ(WR_OpenFile(nullptr), nullptr);
}

TEST(FileWriter, FailuresStickInSeenError)
{
    std::string path = testing::TempDir() + "file-writer-ro.bin";
    // Mode "r" needs a file that exists, so an empty one is made first.
    FILE* mk = fopen(path.c_str(), "w");
    ASSERT_NE(mk, nullptr);
    fclose(mk);
    FILE* f = fopen(path.c_str(), "r");  // every write fails at once
    ASSERT_NE(f, nullptr);
    Writer* w = WR_OpenFile(f);
    EXPECT_FALSE(WR_Error(w));
    WR_Put(w, 1);
    EXPECT_TRUE(WR_Error(w));
    WR_Seek(w, 0);  // succeeds, but the flag stays
    EXPECT_TRUE(WR_Error(w));
    WR_Free(w);
    fclose(f);

    f = tmpfile();
    w = WR_OpenFile(f);
    // A seek that fails sets the flag too; the fresh writer starts without it.
    WR_Seek(w, -1);
    EXPECT_TRUE(WR_Error(w));
    WR_Free(w);
    fclose(f);
    remove(path.c_str());
}

TEST(MemWriter, FillsTheBufferFromItsStart)
{
    uint8_t buf[16];
    memset(buf, 0xee, sizeof buf);
    // The writer is told of 12 of the 16 bytes; the last 4 show any write beyond its range.
    Writer* w = WR_OpenMem(buf, 12);
    WR_Put(w, 0x0807060504030201);
    WR_Write(w, "xyz", 3);
    WR_Flush(w);
    EXPECT_FALSE(WR_Error(w));
    WR_Free(w);
    // 8 + 3 = 11 bytes are written, so index 11 keeps its 0xee although the writer could use it.
    const uint8_t expect[16] = {1, 2, 3, 4, 5, 6, 7, 8, 'x', 'y', 'z', 0xee, 0xee, 0xee, 0xee, 0xee};
    EXPECT_EQ(memcmp(buf, expect, sizeof buf), 0);
}

TEST(MemWriter, NeverWritesPastTheEnd)
{
    uint8_t buf[16];
    memset(buf, 0xee, sizeof buf);
    Writer* w = WR_OpenMem(buf, 12);
    WR_Write(w, "0123456789", 10);
    EXPECT_FALSE(WR_Error(w));
    // Only 2 of the 12 bytes are left. The refused value must leave no partial bytes and not move
    // the position, since "ab" has to land at 10 and 11.
    WR_Put(w, 0);             // 8 more bytes do not fit
    EXPECT_TRUE(WR_Error(w));
    WR_Write(w, "ab", 2);     // these do, and the flag stays
    EXPECT_TRUE(WR_Error(w));
    WR_Write(w, "c", 1);
    WR_Free(w);
    EXPECT_EQ(memcmp(buf, "0123456789ab", 12), 0);
    for (int i = 12; i < 16; i++)
        EXPECT_EQ(buf[i], 0xee) << i;
}

TEST(MemWriterDeathTest, CannotTellOrSeek)
{
    MLCmdName = "prog";
    uint8_t buf[8];
    Writer* w = WR_OpenMem(buf, sizeof buf);
    // EXPECT_EXIT runs the call in a child process, so w is still open here and is freed below.
    EXPECT_EXIT(WR_Tell(w), testing::ExitedWithCode(1),
                "prog: Fatal error -- Tell not supported on memory writers\n");
    EXPECT_EXIT(WR_Seek(w, 0), testing::ExitedWithCode(1),
                "prog: Fatal error -- Seek not supported on memory writers\n");
    WR_Free(w);
    // The name is a global that later tests in this process would see in their messages.
    MLCmdName = "runtime";
}

}  // namespace
