// cfg-mutate.hpp -- for tests: malformed units made from well-formed ones,
// as a compiler with a bug could hand them over.
//
// One mutation changes one place of a unit: an operator's value (in or out
// of its enumeration) or the whole operator, a size (of a literal, a type
// or an operator), an operand list (an operand dropped, repeated, swapped
// or replaced), a variable name (used or bound), a GOTO target, a
// fragment's kind, or the nesting of a statement (put into both arms of a
// new split, or its binding into one arm only).  The result can always be
// pickled; what it means is anyone's guess.  The same seed gives the same
// mutations of the same unit.
//
//   UnitMutator m(seed);
//   std::unique_ptr<CFG::comp_unit> u(fibUnit());
//   std::string what = m.mutate(*u);   // "size of NUM := 0", for messages

#pragma once

#include <cstdint>
#include <string>

#include "cfg-testing-support.hpp"
#include "cfg.hpp"

namespace talvo::cfgtest {

class UnitMutator {
public:
    explicit UnitMutator(uint64_t seed) : _r(seed) {}

    /// Changes one place of the unit; what was changed.
    std::string mutate(CFG::comp_unit& unit);

private:
    RandomSource _r;
};

} // namespace talvo::cfgtest
