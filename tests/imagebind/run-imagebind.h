// Running imagebind as a process in a scratch directory of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run-process.h"

// Runs the program at path with args (argv[1..]) exactly as given, empty
// ones included, in the working directory dir.
Outcome RunProgram(const std::string& path, const std::vector<std::string>& args, const std::string& dir);

// Starts the program at path as RunProgram runs it, with every signal at
// its default action and none blocked.
StartedProcess StartProgram(const std::string& path, const std::vector<std::string>& args,
                            const std::string& dir);

// "imagebind 'arg1' 'arg2' ...", to name a test case.
std::string CommandText(const std::vector<std::string>& args);

// Runs imagebind from the build tree.
Outcome RunImagebind(const std::vector<std::string>& args, const std::string& dir);

// A fresh empty directory of the current test (MakeScratchDir).
std::string ScratchDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// The names in directory dir, sorted.
std::vector<std::string> Entries(const std::string& dir);

// n bytes of a fixed pseudo-random sequence; no byte is taken for padding.
std::string TestBytes(size_t n, uint32_t seed);

// The help text of imagebind, as it must appear on stderr.
extern const char* const kHelpText;
