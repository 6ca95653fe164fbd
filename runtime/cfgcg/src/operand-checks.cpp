// operand-checks.cpp -- the types that operators and expressions take.

#include "operand-checks.hpp"

#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Value.h"

#include "cfg-gen.hpp"
#include "codegen-error.hpp"
#include "context.hpp"
#include "sized-types.hpp"

namespace talvo::cfgcg {

namespace {

// Operands count from 0, as the index into args does.
std::string operandNo(std::size_t i)
{
    return "operand " + std::to_string(i);
}

// The integers an ML program has.
bool isIntSize(int bits)
{
    return bits >= 1 && bits <= 64;
}

} // namespace

std::string sizedName(const char* op, int bits)
{
    return std::string(op) + " of " + std::to_string(bits) + " bits";
}

void operandFatal(const Context& cx, const llvm::Twine& op, const llvm::Twine& what, const llvm::Type* given,
                  const llvm::Twine& expected)
{
    codegenFatal(op + " in " + whereName(&cx) + ": " + what + " is " + typeName(given) + ", expected " +
                 expected);
}

unsigned intOpBits(const Context& cx, const llvm::Twine& op, int bits)
{
    // The test comes before the cast, so a negative size stops here and does not turn into a huge
    // unsigned one.
    if (!isIntSize(bits)) {
        codegenFatal(op + " in " + whereName(&cx) + ": an integer operation is of 1 to 64 bits");
    }
    return static_cast<unsigned>(bits);
}

llvm::IntegerType* intOpType(const Context& cx, const llvm::Twine& op, int bits)
{
    // Goes through intOpBits first, so sizedIntType is only reached with a size from 1 to 64.
    return sizedIntType(cx, static_cast<int>(intOpBits(cx, op, bits)));
}

llvm::IntegerType* checkedIntType(const Context& cx, const llvm::Twine& what, int bits)
{
    if (!isIntSize(bits)) {
        codegenFatal(what + ": an integer is of 1 to 64 bits");
    }
    return sizedIntType(cx, bits);
}

llvm::Type* floatOfWidth(const Context& cx, const llvm::Twine& op, int bits)
{
    if (bits != 32 && bits != 64) {
        codegenFatal(op + " in " + whereName(&cx) + ": a float is of 32 or 64 bits");
    }
    // floatTypes holds float at 0 and double at 1; the check above leaves only 32 and 64 to tell
    // apart.
    return cx.floatTypes[bits == 64 ? 1 : 0];
}

// The caller must know that args has an element i, because the vector is indexed without a bounds
// check; the same holds for the other functions here that take args.
llvm::Value* sizedIntOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                             std::size_t i, unsigned bits)
{
    // A pointer is converted straight to i<bits>, while any other value comes back as it was. With
    // bits 8 a ptr becomes an i8 and passes, but an i64 stays an i64 and stops in the check below;
    // no integer is silently truncated or extended.
    llvm::Value* v = cx.asInt(bits, args[i]);
    if (!v->getType()->isIntegerTy(bits)) {
        // Names the type of the operand as given, not that of the converted value.
        operandFatal(cx, op, operandNo(i), args[i]->getType(), "i" + llvm::Twine(bits) + " or ptr");
    }
    return v;
}

llvm::Value* wordOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                         std::size_t i)
{
    llvm::Value* v = cx.asInt(args[i]);
    // Only pointers are converted, so an integer narrower or wider than the word is refused: with
    // 64-bit words an i32 stops.
    if (v->getType() != cx.wordIntType) {
        operandFatal(cx, op, operandNo(i), args[i]->getType(), typeName(cx.wordIntType) + " or ptr");
    }
    return v;
}

llvm::Value* asIntOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                          std::size_t i)
{
    llvm::Value* v = cx.asInt(args[i]);
    // asInt hands a float back unchanged, so this is where floats are caught.
    if (!v->getType()->isIntegerTy()) {
        operandFatal(cx, op, operandNo(i), args[i]->getType(), "an integer or ptr");
    }
    return v;
}

llvm::Value* ptrOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                        std::size_t i)
{
    return asPtrChecked(cx, op, operandNo(i), args[i]);
}

llvm::Value* intOperand(const Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                        std::size_t i)
{
    // Takes no pointer, unlike asIntOperand, and makes no instruction, which is why a const
    // context is enough.
    if (!args[i]->getType()->isIntegerTy()) {
        operandFatal(cx, op, operandNo(i), args[i]->getType(), "an integer");
    }
    return args[i];
}

llvm::Value* floatOperand(const Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                          std::size_t i)
{
    llvm::Type* t = args[i]->getType();
    if (!t->isFloatTy() && !t->isDoubleTy()) {
        operandFatal(cx, op, operandNo(i), t, "float or double");
    }
    return args[i];
}

llvm::Value* mlValueOperand(Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                            std::size_t i)
{
    llvm::Type* t = args[i]->getType();
    // The check has to precede the conversion, since asPtr accepts an integer of any width. With
    // 64-bit words an i64 is converted, while an i32 stops here.
    if (!t->isPointerTy() && t != cx.wordIntType) {
        operandFatal(cx, op, operandNo(i), t, "ptr or " + typeName(cx.wordIntType));
    }
    return cx.asPtr(args[i]);
}

llvm::Value* operandOf(const Context& cx, const llvm::Twine& op, const std::vector<llvm::Value*>& args,
                       std::size_t i, llvm::Type* type)
{
    // LLVM keeps one object per type in a context, so comparing pointers compares types; this
    // holds only if the type comes from the same context.
    if (args[i]->getType() != type) {
        operandFatal(cx, op, operandNo(i), args[i]->getType(), typeName(type));
    }
    return args[i];
}

llvm::Value* asPtrChecked(Context& cx, const llvm::Twine& op, const llvm::Twine& what, llvm::Value* v)
{
    llvm::Type* t = v->getType();
    // asPtr would stop on the same types, but its message knows neither the operator nor the
    // operand, so the check is made here first.
    if (!t->isPointerTy() && !t->isIntegerTy()) {
        operandFatal(cx, op, what, t, "ptr or an integer");
    }
    return cx.asPtr(v);
}

} // namespace talvo::cfgcg
