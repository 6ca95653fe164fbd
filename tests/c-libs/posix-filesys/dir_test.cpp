// "POSIX-FileSys": directory streams.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "filesys-test.h"

namespace {

// Drives opendir, readdir, rewinddir and closedir through the library and compares the names they
// give with what the test put in the directory. ReadAll drains a stream up to the empty string
// that marks its end. The system gives names in no fixed order, so a comparison with a literal
// list goes through Sorted, while two passes over one stream are compared as they come.
class DirStream : public FileSys {
protected:
    // The names readdir gives until its empty string, in order.
    std::vector<std::string> ReadAll(MLValue dir)
    {
        std::vector<std::string> names;
        // The bound turns a readdir that never gives the empty string into a failure instead of a
        // hang.
        for (int i = 0; i < 100; i++) {
            std::string name = GetString(Call("readdir", dir));
            if (name.empty())
                return names;
            names.push_back(name);
        }
        ADD_FAILURE() << "readdir did not end";
        return names;
    }
};

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(DirStream, ReadsEveryNameButDotAndDotDotThenRepeatsAfterRewind)
{
    ASSERT_EQ(mkdir("d", 0755), 0);
    // Four of these begin with a dot, so a filter that looked at just the first character or two
    // would lose names here.
    for (const char* name : {"d/plain", "d/.hidden", "d/..twodots", "d/...", "d/sub"})
        WriteFile(name);
    // In byte order '.' comes before the letters, so "..." precedes "..twodots" and both precede
    // ".hidden".
    const std::vector<std::string> expected = {"...", "..twodots", ".hidden", "plain", "sub"};

    MLValue dir = Call("opendir", Str("d"));
    std::vector<std::string> first = ReadAll(dir);
    EXPECT_EQ(Sorted(first), expected);
    EXPECT_EQ(GetString(Call("readdir", dir)), "") << "the end stays the end";
    EXPECT_EQ(Call("rewinddir", dir), MLUnit);
    EXPECT_EQ(ReadAll(dir), first);
    EXPECT_EQ(Call("closedir", dir), MLUnit);
}

TEST_F(DirStream, AnEmptyDirectoryEndsAtOnce)
{
    ASSERT_EQ(mkdir("empty", 0755), 0);
    MLValue dir = Call("opendir", Str("empty"));
    EXPECT_EQ(ReadAll(dir), std::vector<std::string>{});
    Call("closedir", dir);
}

// A closed stream, or any value that opendir did not return, is no stream:
// readdir and closedir raise EBADF and rewinddir does nothing.
TEST_F(DirStream, AClosedStreamIsNoStream)
{
    MLValue dir = Call("opendir", Str("."));
    Call("closedir", dir);
    for (MLValue bogus : {dir, MkInt(7), MLUnit}) {
        EXPECT_TRUE(IsErrno(Raises("readdir", bogus), EBADF, "<readdir>"));
        EXPECT_EQ(Call("rewinddir", bogus), MLUnit);
        EXPECT_TRUE(IsErrno(Raises("closedir", bogus), EBADF, "<closedir>"));
    }
}

TEST_F(DirStream, OpendirFailures)
{
    WriteFile("file");
    EXPECT_TRUE(IsErrno(Raises("opendir", Str("missing")), ENOENT, "<opendir>"));
    EXPECT_TRUE(IsErrno(Raises("opendir", Str("file")), ENOTDIR, "<opendir>"));
}

}  // namespace
