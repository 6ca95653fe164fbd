// sized-types.hpp -- the LLVM types of sized CFG values.
//
// A size is a bit width taken from the unit (NUMt, FLTt, NUM and the
// operators' sizes).  Integers are i16, i32 or i64 for 16, 32 or 64 bits and
// i8 for any other size; floats are double for 64 bits and float for any
// other.  No size is refused: these are the types a unit's sizes denote.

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
