// cfg-programs.hpp -- for tests, benchmarks and the demo: small ML programs
// as whole CFG units, in the shapes an ML compiler gives them.
//
// Each unit's entry is a STANDARD_FUNCTION of the unit's first cluster,
// applied by ML code to one argument (through mkExec's closure at offset
// 0); it returns through its continuation.  ML integers are tagged (n is
// 2n + 1) wherever they cross a call or a collection; raw integers live
// only inside loops that neither call nor collect.  Every allocation is
// preceded by a heap-limit test that calls the collector with the live
// values as roots and goes on in an internal fragment, where the path
// with and the path without a collection meet.

#pragma once

#include "cfg.hpp"

namespace talvo::cfgtest {

/// x -> x: the smallest unit.
CFG::comp_unit* identityUnit();
/// x -> x through a standard call of another cluster, which returns
/// through a switch of one case.
CFG::comp_unit* crossClusterUnit();
/// x -> x + 1 on ML integers; Overflow at the top of the range.
CFG::comp_unit* incrementUnit();
/// n -> fib n by the doubly recursive definition, in continuation-passing
/// style: a call whose result is still to be added allocates its
/// continuation's record (three records per call of fib in all).
CFG::comp_unit* fibUnit();
/// n -> 1 + 2 + ... + n: a recursive function builds the list
/// [1, ..., n] one cons cell per call, a second one sums it.
CFG::comp_unit* sumListUnit();
/// n -> 0 + 1 + ... + (n - 1) in a loop of raw integers with an overflow
/// test per addition; Overflow when the sum leaves the ML integers.
CFG::comp_unit* loopSumUnit();
/// (a, b) -> the dot product of two real arrays of a's length, as a boxed
/// real.
CFG::comp_unit* dotProductUnit();
/// n -> the value of a loop over i < n that adds, by a switch on i mod 8,
/// one of eight functions of i to the sum (modulo 2^62).
CFG::comp_unit* switchDispatchUnit();
/// x -> x + 2 * (clusters - 1), for measuring the code generator: a chain
/// of `clusters` clusters, each adding 2 with an overflow test and calling
/// the next, the last returning.
CFG::comp_unit* chainUnit(int clusters);
/// x -> x for 0 <= x < cases, for measuring the code generator on a wide
/// split: one switch on x of `cases` cases, each returning its index.
CFG::comp_unit* wideSwitchUnit(int cases);
/// x -> x for 0 <= x < depth, else -1, for measuring the code generator on
/// a deep tree: a chain of `depth` branches, each testing x against its
/// index and returning it or going on to the next.  A depth of
/// maxReadNesting - 5 nests as deep as the reader allows.
CFG::comp_unit* deepBranchUnit(int depth);

} // namespace talvo::cfgtest
