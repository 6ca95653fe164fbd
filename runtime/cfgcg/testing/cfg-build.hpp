// cfg-build.hpp -- for tests: building whole CFG compilation units in C++
// and turning them into the pickles that "generate" takes.
//
// The classes' own constructors build any node (every field in wire order,
// sequences as braced lists); the functions here fill in what a test
// rarely cares about.  Every node made is owned by the node it is given to,
// so deleting the unit frees the tree.
//
//   CFG::comp_unit* u = makeUnit("m", makeCluster({makeFrag(
//       CFG::frag_kind::STANDARD_FUNCTION, 1, {makeParam(5, new CFG::PTRt())},
//       new CFG::APPLY(new CFG::LABEL(1), {new CFG::VAR(5)}, {}))}));
//   std::string bytes = pickle(*u);

#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cfg-testing.hpp"
#include "cfg.hpp"

namespace talvo::cfgtest {

/// A unit of the entry cluster and the others.
CFG::comp_unit* makeUnit(std::string moduleName, CFG::cluster* entry,
                         std::vector<CFG::cluster*> fns = {});
/// A cluster of these fragments (the first is its entry), with attributes
/// that ask for nothing.
CFG::cluster* makeCluster(std::vector<CFG::frag*> frags, bool needsBasePtr = false);
CFG::frag* makeFrag(CFG::frag_kind kind, LambdaVar::lvar label,
                    std::vector<CFG::param*> params, CFG::stm* body);
CFG::param* makeParam(LambdaVar::lvar name, CFG::ty* type);
/// An integer literal of `size` bits.
CFG::NUM* makeNum(int64_t value, int size);
CFG::NUM* makeNumUnsigned(uint64_t value, int size);

/// The pickle of a unit, as "generate" receives it.
std::string pickle(const CFG::comp_unit& unit);
/// Writes the pickle to a file; throws std::runtime_error when it cannot.
void writePickleFile(const std::string& path, const CFG::comp_unit& unit);
/// Reads a pickle with the unit's reader (which ends the process on a bad
/// pickle).
CFG::comp_unit* readUnit(const std::string& bytes);

/// A random unit of at least `minBytes` bytes of pickle: random clusters of
/// the given nesting depth are added until the pickle is that long.  Any
/// value of any field may come up, so it is only fit to be read, written,
/// compared and deleted, not to generate code from.
CFG::comp_unit* randomUnit(RandomSource& r, std::size_t minBytes, int depth = 6);

/// The printout of any node of the CFG form.
template <typename T>
std::string show(const T& v)
{
    std::ostringstream out;
    print(out, v);
    return out.str();
}

/// The pickle of any node (what its reader reads).
template <typename T>
std::string pickleOf(const T& v)
{
    asdl::memory_outstream os;
    write(os, v);
    return os.get_pickle();
}

} // namespace talvo::cfgtest
