/*
 * Turns short descriptions of units into bin files with the mkbin script, then runs the runtime on
 * a boot list, all in one scratch directory. The unit builders go through MkBin to Tool, which
 * fails the test on a non-zero exit; Boot hands back its Outcome unjudged, since a test may expect
 * the boot to fail. SetUp must run first, as paths and child processes use dir_.
 */
#include "boot-fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test-scratch.h"

const std::string RunTimePid = "0123456789abcdef0123456789abcdef";

std::string Pid(int n)
{
    // 28 fixed characters, four hexadecimal digits and the terminator fill the 33 bytes: Pid(100)
    // ends in 0064. Above 0xffff the last digit is cut off, so Pid(0x10000) would equal
    // Pid(0x1000).
    char buf[33];
    snprintf(buf, sizeof buf, "c0ffee00c0ffee00c0ffee00c0ff%04x", n);
    return buf;
}

std::string Fatal(const std::string& msg) { return "prog: Fatal error -- " + msg; }

void BootTest::SetUp()
{
    dir_ = MakeScratchDir("boot");
}

void BootTest::WriteFile(const std::string& name, const std::string& content) const
{
    // The temporary stream is closed at the end of the statement, so a process started next reads
    // the complete file.
    std::ofstream(Path(name), std::ios::binary) << content;
}

std::string BootTest::UnitCode(const std::string& name)
{
    return std::string(TALVO_UNITS_DIR) + "/boot_unit_" + name + ".code";
}

std::string BootTest::Tool(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv = {TALVO_PYTHON, TALVO_MKBIN};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o = RunProcess(TALVO_PYTHON, argv, dir_);
    // An EXPECT, because ASSERT_EQ cannot be used in a function that returns a value.
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
}

void BootTest::MkBin(const std::string& name, const std::vector<std::string>& options) const
{
    std::vector<std::string> args = {"bin", "-o", name};
    args.insert(args.end(), options.begin(), options.end());
    Tool(args);
}

void BootTest::ValueUnit(const std::string& name, const std::string& pid, const std::string& literals) const
{
    MkBin(name, {"--export", pid, "--literals", literals});
}

void BootTest::RaiseUnit(const std::string& name, const std::vector<std::string>& imports, int a, int b) const
{
    std::vector<std::string> options = {
        "--code", UnitCode("raise"), "--tag", name, "--literals",
        "int " + std::to_string(a) + "; int " + std::to_string(b) + "; record 2"};
    options.insert(options.end(), imports.begin(), imports.end());
    MkBin(name, options);
}

void BootTest::BootList(const std::string& name, const std::vector<std::string>& entries) const
{
    std::string text;
    for (const std::string& e : entries)
        text += e + "\n";
    WriteFile(name, text);
}

Outcome BootTest::Boot(const std::string& list, const std::vector<std::string>& options) const
{
    std::vector<std::string> args = {"prog", "@SMLboot=" + list};
    args.insert(args.end(), options.begin(), options.end());
    return RunProcess(TALVO_RUNTIME_PATH, args, dir_);
}

Outcome BootTest::BootEntries(const std::vector<std::string>& entries) const
{
    BootList("boot.lst", entries);
    return Boot();
}
