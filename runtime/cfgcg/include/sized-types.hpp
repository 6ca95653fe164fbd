// sized-types.hpp -- the LLVM types of sized CFG values.
//
// A size is a bit width taken from the unit (NUMt, FLTt, NUM and the
// operators' sizes).  Integers are i16, i32 or i64 for 16, 32 or 64 bits and
// i8 for any other size; floats are double for 64 bits and float for any
// other.  No size is refused here: these are the types a unit's sizes
// denote.  Every integer size that the translation reads is checked for 1
// to 64 bits before it comes here (intOpType and checkedIntType in
// operand-checks.hpp), so that "any other size" means a size of fewer than
// 64 bits.

#pragma once

namespace llvm {
class IntegerType;
class Type;
}

namespace talvo::cfgcg {

class Context;

llvm::IntegerType* sizedIntType(const Context& cx, int bits);
llvm::Type* sizedFloatType(const Context& cx, int bits);

} // namespace talvo::cfgcg
