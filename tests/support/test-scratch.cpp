// The scratch listener (see test-scratch.h).  Linked into every test
// program as an object of its own: the listener is appended from a static
// initializer, which nothing references, so an archive would drop it.
#include "test-scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Set in every process that a scratch listener has given a directory to,
// and inherited by what it starts.
constexpr const char* NestedMark = "TALVO_TEST_SCRATCH";

// A new directory from the model dir/nameXXXXXX, named as mkdtemp named it;
// "" with why in *why when there is none.
std::string MakeDir(const std::string& model, std::string* why)
{
    std::string name = model;
    if (mkdtemp(name.data()) == nullptr) {
        *why = "cannot make " + model + ": " + std::strerror(errno);
        return "";
    }
    return name;
}

// The name that the kernel resolves path to, or "" with why in *why.  A
// relative name would name another place once a test changes its working
// directory, as some do; and a name taken apart as text ("LINK/.." as the
// folder that holds LINK) may name another directory than the one made.
std::string Resolved(const std::string& path, std::string* why)
{
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        *why = "cannot resolve " + path + ": " + std::strerror(errno);
        return "";
    }
    std::string name = real;
    std::free(real);
    return name;
}

void SetTempDir(const std::string& dir)
{
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("TEST_TMPDIR", dir.c_str(), 1);
}

// A variable as the program was started with it, to put back at its end.
struct SavedVar {
    const char* name;
    bool set = false;
    std::string value;

    void Save()
    {
        const char* v = std::getenv(name);
        set = v != nullptr;
        value = set ? v : "";
    }
    void Restore() const
    {
        if (set)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
};

// Gives every directory below path (path included) its owner's full
// rights, which a test may have taken away and remove_all needs; links are
// not followed.
void MakeRemovable(const fs::path& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    chmod(path.c_str(), st.st_mode | S_IRWXU);
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        MakeRemovable(it->path());
}

void Remove(const std::string& dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) {
        MakeRemovable(dir);
        ec.clear();
        fs::remove_all(dir, ec);
    }
    if (ec)
        std::printf("[  SCRATCH ] cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
}

// Without the program's directory no test runs, since each would write
// wherever its files fell, and the program fails.  It ends here: a global
// set-up's failure would mark every test skipped, which CTest counts as no
// failure.
[[noreturn]] void NoTestRuns(const std::string& why)
{
    std::printf("[  SCRATCH ] no test runs without a temporary directory: %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

class ScratchListener : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        if (std::getenv(NestedMark) != nullptr)
            return;
        for (SavedVar* v : {&tmpdir_, &testTmpdir_})
            v->Save();
        std::string why;
        std::string made = MakeDir(testing::TempDir() + "talvo-XXXXXX", &why);
        if (!made.empty()) {
            programDir_ = Resolved(made, &why);
            if (programDir_.empty())
                rmdir(made.c_str());
        }
        if (programDir_.empty())
            NoTestRuns(why);
        setenv(NestedMark, programDir_.c_str(), 1);
        SetTempDir(programDir_);
    }

    // A test without a directory of its own does not run: it would write
    // wherever its files fell.  It fails with the reason, and its files, if
    // any (its fixture's), go to the program's directory, which then stays.
    void OnTestStart(const testing::TestInfo&) override
    {
        if (programDir_.empty())
            return;
        std::string why;
        testDir_ = MakeDir(programDir_ + "/test-XXXXXX", &why);
        if (testDir_.empty()) {
            keptAny_ = true;
            GTEST_FAIL() << "[  SCRATCH ] " << why;
        }
        SetTempDir(testDir_);
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (testDir_.empty())
            return;
        SetTempDir(programDir_);
        if (test.result()->Failed()) {
            std::printf("[  SCRATCH ] %s.%s kept %s\n", test.test_suite_name(), test.name(),
                        testDir_.c_str());
            keptAny_ = true;
        } else
            Remove(testDir_);
        std::fflush(stdout);
        testDir_.clear();
    }

    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        if (programDir_.empty())
            return;
        for (const SavedVar* v : {&tmpdir_, &testTmpdir_})
            v->Restore();
        unsetenv(NestedMark);
        // With --gtest_repeat, unit tells of the last iteration alone.
        if (unit.Failed() || keptAny_)
            std::printf("[  SCRATCH ] kept %s\n", programDir_.c_str());
        else
            Remove(programDir_);
        std::fflush(stdout);
    }

private:
    SavedVar tmpdir_{"TMPDIR"};
    SavedVar testTmpdir_{"TEST_TMPDIR"};
    std::string programDir_;  // empty in a nested process
    std::string testDir_;     // the running test's, or empty
    bool keptAny_ = false;    // a test's directory was kept, in any iteration
};

const bool Registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ScratchListener);
    return true;
}();

}  // namespace

std::string MakeScratchDir(std::string_view prefix)
{
    std::string name = testing::TempDir() + std::string(prefix) + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "MakeScratchDir: mkdtemp " + name);
    return name;
}
