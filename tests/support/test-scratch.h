// Where a test's files go, and how they go away.
//
// Every test program links test-scratch.cpp, whose listener gives the
// program a directory of its own in the temporary directory that it was
// started with, and each test a directory of its own within that one.
// While a test runs, TMPDIR and TEST_TMPDIR name the test's directory by
// the name that the kernel resolves it to (absolute, through no link and no
// "..", however the program's was spelled), so that testing::TempDir(),
// a death test's child and every program that the test starts put their
// files there.  GoogleTest itself does not: it captures a stream (for a
// death test, or CaptureStderr) in a file in /tmp whatever TMPDIR says,
// and removes it; a test killed while capturing leaves it there.  When
// the test passes (or is skipped) its directory is removed with everything
// in it; when it fails the directory stays, and a line
// "[  SCRATCH ] Suite.Test kept PATH" just before the test's result names
// it.  The program's directory goes at the end of a run in which no test
// failed, in any iteration of --gtest_repeat.  Where a directory cannot be
// made, nothing runs that would write elsewhere: without the program's, no
// test runs and the program fails; a test without its own fails unrun.
//
// A process started by a test (a death test's child, which runs the test
// again; a test program that a test runs) inherits TALVO_TEST_SCRATCH and
// keeps the directory that it was given: its files are its parent test's.
#pragma once

#include <string>
#include <string_view>

// A fresh empty directory in the current test's temporary directory, whose
// name begins with prefix; it goes, or stays, with the test's.  Throws
// std::system_error when it cannot be made.
std::string MakeScratchDir(std::string_view prefix = "scratch");
