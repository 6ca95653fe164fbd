// operand-checks.hpp -- the types that operators and expressions take,
// checked before any of their instructions is made.
//
// IRBuilder takes what it is given: operands of mismatched types or widths
// make broken IR or, while it folds constants, break LLVM's own invariants
// (an APInt compared with one of another width), which an LLVM built
// without assertions does not catch.  So every operand is converted as the
// translation converts it (a pointer taken as an integer of the operation's
// size, an integer as a pointer) and then checked for the type that the
// instruction needs; a mismatch stops the process with a message naming
// the operator, the operand, the type given, the type expected and the
// cluster's function:
//
//   CMP of 8 bits in fn12: operand 0 is i64, expected i8 or ptr
//
// Each function gives the operand, converted.

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "llvm/ADT/Twine.h"

namespace llvm {
class IntegerType;
class Type;
class Value;
}

namespace talvo::cfgcg {

class Context;

/// An operator as messages name it with its size: "CMP of 8 bits".
std::string sizedName(const char* op, int bits);

/// Stops translation: `what` ("operand 1") of op, of type `given`, is not
/// of the type the operator takes.
[[noreturn]] void operandFatal(const Context& cx, const llvm::Twine& op, const llvm::Twine& what,
                               const llvm::Type* given, const llvm::Twine& expected);

/// The width of an integer operation of `bits`; stops translation unless
/// it is 1 to 64 bits, the integers an ML program has.
unsigned intOpBits(const Context& cx, const llvm::Twine& op, int bits);

/// The sized integer type (sized-types.hpp) of an integer operation of
/// `bits`, an operator's result or element: checked as intOpBits checks
/// it, where a size outside 1 to 64 would stand for an i8.
llvm::IntegerType* intOpType(const Context& cx, const llvm::Twine& op, int bits);
/// The same for `what` that is no operation (a literal, a type), which the
/// message names as it is.
llvm::IntegerType* checkedIntType(const Context& cx, const llvm::Twine& what, int bits);

/// The float type of `bits`, for an operation on a float's bits: float for
/// 32 and double for 64; stops translation for any other width, which no
/// float has.
llvm::Type* floatOfWidth(const Context& cx, const llvm::Twine& op, int bits);

/// Operand i as an integer of `bits` (a pointer converted): i<bits>, with
/// bits from intOpBits or another size checked already.
llvm::Value* sizedIntOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                             std::size_t i, unsigned bits);
/// Operand i as a word integer (a pointer converted).
llvm::Value* wordOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                         std::size_t i);
/// Operand i as an integer of any width (a pointer converted to a word).
llvm::Value* asIntOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                          std::size_t i);
/// Operand i as a pointer (an integer converted).
llvm::Value* ptrOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                        std::size_t i);
/// Operand i unchanged, an integer of any width (an index or offset).
llvm::Value* intOperand(const Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                        std::size_t i);
/// Operand i unchanged, a float or a double.
llvm::Value* floatOperand(const Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                          std::size_t i);
/// Operand i as an ML value: a pointer unchanged, a word integer (a tagged
/// value) converted; any other type stops translation.
llvm::Value* mlValueOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                            std::size_t i);
/// Operand i unchanged, of exactly that type.
llvm::Value* operandOf(const Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                       std::size_t i, llvm::Type* type);

/// v as a pointer (an integer converted), where `what` of op is an ML value.
llvm::Value* asPtrChecked(Context& cx, const llvm::Twine& op, const llvm::Twine& what, llvm::Value* v);

} // namespace talvo::cfgcg
