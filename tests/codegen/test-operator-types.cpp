// test-operator-types.cpp -- the test operators' constructors and
// destructors, and with them their vtables, built with RTTI (see
// test-operators.hpp).

#include "test-operators.hpp"

namespace talvo::cgtest {

WordsEqual::WordsEqual() : branch(CFG_Prim::PEQL::tag) {}
WordsEqual::~WordsEqual() = default;

Record::Record(uint64_t desc) : alloc(CFG_Prim::RECORD::tag), desc(desc) {}
Record::~Record() = default;

AddThenOk::AddThenOk() : arith(CFG_Prim::ARITH::tag) {}
AddThenOk::~AddThenOk() = default;

Add::Add() : pure(CFG_Prim::PURE_ARITH::tag) {}
Add::~Add() = default;

SetVar::SetVar() : setter(CFG_Prim::SET_VAR::tag) {}
SetVar::~SetVar() = default;

} // namespace talvo::cgtest
