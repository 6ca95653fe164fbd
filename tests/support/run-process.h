// Running a program of the build as a child process and collecting what it
// printed, for the tests that check programs from the outside.
#pragma once

#include <string>
#include <vector>

struct Outcome {
    int status;     // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs the program at path with exactly the argument vector argv (argv[0]
// included, empty arguments kept) in the directory cwd, or in the current
// one when cwd is empty.
Outcome RunProcess(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd = "");
