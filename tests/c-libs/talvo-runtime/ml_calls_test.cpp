// The library as ML code reaches it: bound by name and called through the
// glue and the run loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bigobj.h"
#include "c-library.h"
#include "cfun-test.h"
#include "ml-harness.h"
#include "ml-values.h"
#include "run-ml.h"

namespace {

// Runs library functions from ML code: Row finds a table entry by binding its name, and CallFromML
// applies it through ml_tail_call, or through ml_catch where a raised exception has to come back
// as a value. The tests cover binding, running machine code made from bytes, errors, plain results
// and heap export.
const CFunction& Row(const char* name)
{
    return *PtrOf<CFunction>(BindCFun("TALVO-RunT", name));
}

class FromML : public CFunTest {};

TEST_F(FromML, MLCodeBindsEveryFunctionByName)
{
    // The entry for "argv" is the first of the table, so stepping on from it reaches every row up
    // to the null name.
    for (const CFunction* f = &Row("argv"); f->name != nullptr; f++)
        EXPECT_EQ(BindFromML(msp_, "TALVO-RunT", f->name), PtrToML(f)) << f->name;
    // Names are matched with their case: "exportfn" is not "exportFn", and an unknown name binds
    // to unit.
    EXPECT_EQ(BindFromML(msp_, "TALVO-RunT", "exportfn"), MLUnit);
}

// Machine code in a byte vector becomes a code object and then a closure
// that ML code runs.
TEST_F(FromML, CodeFromAByteVectorRuns)
{
    const char* from = reinterpret_cast<const char*>(ml_identity);
    size_t codeLen = size_t(reinterpret_cast<const char*>(ml_identity_end) - from);
    std::string bytes(from, codeLen);
    // Zeros fill the code up to a multiple of 8 bytes, 13 becoming 16 for example, so that the tag
    // after it starts on a word boundary.
    bytes.resize((codeLen + 7) & ~size_t(7), '\0');
    // The length 16 has to be given, as the tag contains zero bytes and a plain C string would
    // stop at the first.
    bytes += std::string("identity.sml\0\0\0\2", 16);

    MLValue code = CallFromML(msp_, ml_tail_call, Row("mkCodeObj"), MkString(msp_, bytes));
    ASSERT_EQ(size_t(SeqLen(code)), bytes.size());
    // The code object goes straight into the next call's argument, since a call that runs ML code
    // may collect and move values held in C++ variables.
    MLValue closure = CallFromML(msp_, ml_tail_call, Row("mkExec"), MkTuple(msp_, {code, MkInt(0)}));
    // The first field of the closure is its code address, from which the tag at the end of the
    // code object is found.
    MLValue entry = RecSel(closure, 0);
    EXPECT_STREQ(BO_AddrToCodeObjTag(entry), "identity.sml");
    EXPECT_EQ(ApplyMLFn(msp_, closure, MkInt(42), false), MkInt(42));
}

TEST_F(FromML, SysErrReachesTheMLHandler)
{
    // The first operand is a bare integer and only the second a record, so the concatenation has
    // to raise.
    MLValue arg = MkTuple(msp_, {MkInt(1), MkTuple(msp_, {MkInt(2)})});
    Caught c = ReadCaught(CallFromML(msp_, ml_catch, Row("recordConcat"), arg));
    ASSERT_TRUE(c.raised);
    SysErrInfo e = ReadSysErr(c.value);
    EXPECT_EQ(e.message, "recordconcat: not a record");
    EXPECT_EQ(e.traceback, std::vector<std::string>{"<record-concat>"});
}

TEST_F(FromML, ResultsComeBackToMLCode)
{
    MLValue rec = CallFromML(msp_, ml_tail_call, Row("record1"), MkInt(5));
    EXPECT_EQ(GetFields(rec), std::vector<MLValue>{MkInt(5)});
    MLValue info = CallFromML(msp_, ml_tail_call, Row("sysInfo"), MkString(msp_, "ARCH_NAME"));
    EXPECT_EQ(GetString(RecSel(info, 0)), "AMD64");
    EXPECT_EQ(GetWord(CallFromML(msp_, ml_tail_call, Row("itick"), MLUnit)), 10000000u);
}

// The exporting ML code goes on with false, whatever the image holds.
TEST_F(FromML, ExportHeapAnswersFalse)
{
    EnsureCSymbols();
    std::string path = testing::TempDir() + "talvo-runt-from-ml-" + std::to_string(getpid());
    EXPECT_EQ(CallFromML(msp_, ml_tail_call, Row("exportHeap"), MkString(msp_, path)), MLFalse);
    // The export appends a suffix to the path it was given, so the file to look for and remove is
    // not path itself.
    std::string image = path + ".amd64-darwin";
    EXPECT_EQ(access(image.c_str(), R_OK), 0);
    unlink(image.c_str());
}

}  // namespace
