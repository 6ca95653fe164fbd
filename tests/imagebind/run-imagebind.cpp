#include "run-imagebind.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

const char* const kHelpText =
    "usage: imagebind [ options ] <heap-file>\n"
    "options:\n"
    "    -o <obj-file>     -- specify the name of the output file\n"
    "    -S                -- emit assembly code to the output file\n"
    "    -emit-llvm        -- emit generated LLVM assembly to the output file\n";

Outcome RunProgram(const std::string& path, const std::vector<std::string>& args, const std::string& dir)
{
    std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    Outcome o{WIFEXITED(ws) ? WEXITSTATUS(ws) : -1, ReadFile(outPath), ReadFile(errPath)};
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return o;
}

std::string CommandText(const std::vector<std::string>& args)
{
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
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "." + t->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                ("imagebind-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::string TestBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xff);
    return s;
}
