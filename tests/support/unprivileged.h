// Checks of what file permissions refuse, made where they bind.  Root
// passes every permission check of the file system, so there the check runs
// in a forked child that has dropped to nobody (uid and gid 65534, no
// supplementary groups); any other user runs it in the test process.
//
// The check runs in a directory of the test's, its working directory, and
// names what it touches relative to it: nobody may have no way to that
// directory by its path, since the temporary directory may be private to
// the user who runs the tests (mode 0700).  The child enters the directory
// while it is still root; a directory that the check writes in is handed
// over with GiveToUnprivilegedUser.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

inline constexpr uid_t UnprivilegedUid = 65534;
inline constexpr gid_t UnprivilegedGid = 65534;

// Runs check with the working directory dir, as a user whom permissions
// bind; the test's working directory is as it was afterwards.  In the
// child, gtest's failures are printed as they happen and fail the test in
// the parent; a root that cannot drop to nobody (in a user namespace
// without that uid) skips the test, and so does one whose nobody cannot
// reach a path of needs (a program that the check runs, in a build tree
// below a folder that only root may search).
void RunUnprivileged(const std::string& dir, const std::function<void()>& check,
                     const std::vector<std::string>& needs = {});

// Makes path owned by the user that RunUnprivileged's check runs as; where
// the test is not root, that user owns it already.
void GiveToUnprivilegedUser(const std::string& path);
