// Running part of a test in a forked child, for what must not touch the
// test process: identity changes, exits, signals, timers.  The child shares
// a copy of everything, the heap included, so C functions can be called in
// it as in the parent.  gtest assertions made in the child do not reach the
// parent: the child reports through its exit code.
#pragma once

#include <functional>
#include <string>

// Runs body in a child that ends with _exit(body()), so that no exit
// handler of the test process runs there; the child's wait status.  Throws
// std::system_error when fork or waitpid fails.
int RunInChild(const std::function<int()>& body);

// The exit code of a child that exited, else -1.
int ChildExitCode(int status);
// The signal that ended a child, else 0.
int ChildSignal(int status);
// "exited with 3", "killed by signal 9 (Killed)" and the like, for messages.
std::string DescribeWaitStatus(int status);
