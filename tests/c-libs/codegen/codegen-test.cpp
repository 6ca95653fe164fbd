/*
 * Takes a CFG unit through pickling, the "generate" function, a code object and a closure, and
 * then applies the closure to an argument. Run chains these steps and reports a raised exception
 * in its result, while RunValue turns one into a test failure. ML values held across an allocation
 * are rooted, since a collection may move them.
 */
#include "codegen-test.h"

#include "c-libraries.h"
#include "cfg-build.hpp"
#include "context-probe.h"
#include "ml-values.h"

CodeGenTest::CodeGenTest() : LibTest(CodeGen_Library.name) { DropContext(); }

MLValue CodeGenTest::Generate(const std::string& name, const std::string& pickle)
{
    MLValue p = Str(pickle);
    // Allocating the name can start a collection, so the pickle is rooted first.
    ScopedRoot root(&p);
    MLValue s = Str(name);
    return Call("generate", Tup({s, p}));
}

MLValue CodeGenTest::Generate(const std::string& name, CFG::comp_unit* unit)
{
    const std::string bytes = talvo::cfgtest::pickle(*unit);
    // The unit belongs to this call: it is deleted once pickled, and the caller must not use it
    // again.
    delete unit;
    return Generate(name, bytes);
}

MLValue CodeGenTest::CallRunT(const char* fn, MLValue arg)
{
    const CFunction* row;
    {
        ScopedRoot root(&arg);
        row = BindRow(TALVO_RunT_Library.name, fn);
    }
    if (row == nullptr) {
        ADD_FAILURE() << TALVO_RunT_Library.name << "." << fn << " is not bound";
        return MLUnit;
    }
    return CallFromML(msp_, ml_tail_call, *row, arg);
}

MLValue CodeGenTest::Executable(MLValue generated)
{
    MLValue code = CallRunT("mkCodeObj", RecSel(generated, 0));
    return CallRunT("mkExec", Tup({code, MkInt(0)}));
}

Caught CodeGenTest::Apply(MLValue closure, MLValue arg) { return ReadCaught(ApplyVia(msp_, ml_catch, closure, arg)); }

Caught CodeGenTest::Run(CFG::comp_unit* unit, MLValue arg, const std::string& name)
{
    // Compiling allocates before arg is used, so it stays rooted until then.
    ScopedRoot root(&arg);
    MLValue closure = Executable(Generate(name, unit));
    return Apply(closure, arg);
}

MLValue CodeGenTest::RunValue(CFG::comp_unit* unit, MLValue arg, const std::string& name)
{
    Caught c = Run(unit, arg, name);
    if (c.raised) {
        ADD_FAILURE() << name << " raised an exception";
        return MLUnit;
    }
    return c.value;
}

// The length comes from the sequence and not from a terminator, so zero bytes are kept.
std::string Bytes(MLValue vec) { return std::string(StringChars(vec), size_t(SeqLen(vec))); }
