/*
 * Gives the imagebind tests their process launches and file helpers. A test makes a scratch
 * directory, writes its input there, runs the program with that directory as working directory,
 * then reads back the results. Every launch builds its argument vector through Argv, and nothing
 * is kept between calls.
 */
#include "run-imagebind.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "test-scratch.h"

const char* const kHelpText =
    "usage: imagebind [ options ] <heap-file>\n"
    "options:\n"
    "    -o <obj-file>     -- specify the name of the output file\n"
    "    -S                -- emit assembly code to the output file\n"
    "    -emit-llvm        -- emit generated LLVM assembly to the output file\n"
    "    -h                -- print this help and exit\n";

namespace {

// The path itself becomes argv[0], so args start at argv[1].
std::vector<std::string> Argv(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

Outcome RunProgram(const std::string& path, const std::vector<std::string>& args, const std::string& dir)
{
    return RunProcess(path, Argv(path, args), dir);
}

StartedProcess StartProgram(const std::string& path, const std::vector<std::string>& args,
                            const std::string& dir)
{
    return StartProcess(path, Argv(path, args), dir, true);
}

std::string CommandText(const std::vector<std::string>& args)
{
    // For {"-S", "h"} the result is: imagebind '-S' 'h'.
    std::string text = "imagebind";
    for (const std::string& a : args)
        text += " '" + a + "'";
    return text;
}

Outcome RunImagebind(const std::vector<std::string>& args, const std::string& dir)
{
    return RunProgram(TALVO_IMAGEBIND_PATH, args, dir);
}

std::string ScratchDir()
{
    return MakeScratchDir("imagebind");
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a program is started on them.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare against a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string TestBytes(size_t n, uint32_t seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same bytes with any library.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xff);
    return s;
}
