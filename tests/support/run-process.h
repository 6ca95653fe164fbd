// Running a program of the build as a child process and collecting what it
// printed, for the tests that check programs from the outside.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Outcome {
    int status;     // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
    int signal = 0;  // the signal that ended the process, or 0
};

// A child that StartProcess started and FinishProcess has not waited for.
struct StartedProcess {
    pid_t pid = -1;  // -1 when it could not be started
    int out = -1;    // the read end of its standard output
    int err = -1;    // its standard error, a file in memory
};

// Starts the program at path with exactly the argument vector argv (argv[0]
// included, empty arguments kept) in the directory cwd, or in the current
// one when cwd is empty.  With defaultSignals, the child starts with every
// signal at its default action and none blocked; otherwise it inherits the
// test's dispositions and mask, as a spawned child does.
StartedProcess StartProcess(const std::string& path, const std::vector<std::string>& argv,
                            const std::string& cwd = "", bool defaultSignals = false);

// Reads the child's standard output to its end and waits for it.
Outcome FinishProcess(StartedProcess& p);

// StartProcess, then FinishProcess.
Outcome RunProcess(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd = "");
