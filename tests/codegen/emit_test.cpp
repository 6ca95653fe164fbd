// Emission and loading of modules built with the context: the image the
// loader makes, the object it loads, the objects it refuses, and the files
// written for inspection.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/Module.h"
#include "llvm/Object/ELFObjectFile.h"
#include "llvm/Object/ObjectFile.h"

#include "emit-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using talvo::cfgcg::MemManager;
using talvo::cfgcg::ObjectFile;
using Kind = CFG::frag_kind;

bool allZero(const uint8_t* from, const uint8_t* to)
{
    return std::all_of(from, to, [](uint8_t b) { return b == 0; });
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// ---- the image ---------------------------------------------------------

// The image is the three parts back to back from a page boundary, each a
// multiple of 8 bytes; what the linker reserved and no section took (the
// IFunc resolver's 64 bytes, padding) is zero.
TEST_F(EmitTest, ImageIsThePartsFromAPageBoundaryAndUnwrittenBytesAreZero)
{
    buildScaleModule();
    std::unique_ptr<ObjectFile> obj = cx->compile();
    ASSERT_NE(obj, nullptr);
    const MemManager& mm = *obj->memManager;

    EXPECT_EQ(reinterpret_cast<uintptr_t>(obj->data()) % 4096, 0u);
    EXPECT_EQ(obj->data(), mm.base);
    EXPECT_EQ(mm.codePart.start, mm.base);
    EXPECT_EQ(mm.roPart.start, mm.codePart.start + mm.codePart.reserved);
    EXPECT_EQ(mm.rwPart.start, mm.roPart.start + mm.roPart.reserved);
    EXPECT_EQ(obj->size(), mm.codePart.reserved + mm.roPart.reserved + mm.rwPart.reserved);
    EXPECT_EQ(obj->size() % 8, 0u);

    EXPECT_GT(mm.codePart.used, 0u);
    EXPECT_GT(mm.roPart.used, 0u) << "the constant 2.5";
    EXPECT_GE(mm.codePart.reserved - mm.codePart.used, 64u) << "the IFunc resolver's room";
    for (const MemManager::Part* p : {&mm.codePart, &mm.roPart, &mm.rwPart}) {
        EXPECT_TRUE(allZero(p->start + p->used, p->start + p->reserved));
    }
    double factor;
    ASSERT_GE(mm.roPart.used, sizeof factor);
    std::memcpy(&factor, mm.roPart.start, sizeof factor);
    EXPECT_EQ(factor, scaleFactor);
}

// The emitted object is ELF for x86_64 without unwind tables, and the entry
// function starts its code section.
TEST_F(EmitTest, ObjectIsElfWithoutEhFrameAndTheEntryFirst)
{
    buildScaleModule();
    const std::string stem = scratchDir() + "/scale";
    cx->dumpObj(stem);
    auto obj = llvm::object::ObjectFile::createObjectFile(stem + ".o");
    ASSERT_TRUE(static_cast<bool>(obj)) << llvm::toString(obj.takeError());
    const llvm::object::ObjectFile& o = *obj->getBinary();
    EXPECT_TRUE(o.isELF());
    EXPECT_EQ(o.getArch(), llvm::Triple::x86_64);
    for (const llvm::object::SectionRef& s : o.sections()) {
        EXPECT_NE(llvm::cantFail(s.getName()), ".eh_frame");
    }
    bool seen = false;
    for (const llvm::object::SymbolRef& sym : o.symbols()) {
        if (llvm::cantFail(sym.getName()) == "entry1") {
            seen = true;
            EXPECT_EQ(llvm::cantFail(sym.getValue()), 0u);
            EXPECT_EQ(llvm::cantFail(llvm::cantFail(sym.getSection())->getName()), ".text");
        }
    }
    EXPECT_TRUE(seen);
}

// ---- refused modules ---------------------------------------------------

// Each builds entry1, which throws a value to its continuation.
struct RefusedCase {
    const char* name;
    std::function<llvm::Value*(EmitTest&, Context&)> value;
    const char* message;  // a regular expression of the report
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refused : public EmitTest, public testing::WithParamInterface<RefusedCase> {
protected:
    void buildEntry()
    {
        enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {11, 12, 13, 14, 15, 16, 17})}));
        llvm::Value* v = GetParam().value(*this, *cx);
        llvm::Value* k = bound(13);
        tailCall(*cx, k, cx->createFnTy(Kind::STANDARD_CONTINUATION, std::vector<llvm::Type*>(5, cx->mlValueType)),
                 stdArgs(*cx, Kind::STANDARD_CONTINUATION, {k, bound(14), bound(15), bound(16), v}));
        expectVerified();
    }
};

// A function of the entry's type in the module, not in the current cluster.
llvm::Function* otherFunction(Context& cx, const char* name, llvm::GlobalValue::LinkageTypes linkage,
                              bool define)
{
    llvm::FunctionType* type = cx.curFn->getFunctionType();
    llvm::Function* fn = llvm::Function::Create(type, linkage, name, cx.module);
    fn->setCallingConv(llvm::CallingConv::KVT);
    if (define) {
        fn->setDSOLocal(true);
        llvm::IRBuilder<> b(llvm::BasicBlock::Create(cx, "", fn));
        b.CreateRetVoid();
    }
    return fn;
}

// A call of fn in convention 21, its arguments undefined.
void callOf(Context& cx, llvm::Function* fn)
{
    std::vector<llvm::Value*> args(fn->arg_size(), llvm::UndefValue::get(cx.ptrType));
    cx.builder.CreateCall(fn, args)->setCallingConv(llvm::CallingConv::KVT);
}

const RefusedCase kRefusedCases[] = {
    {"CallOfAnExternalFunction",
     [](EmitTest& t, Context& cx) {
         llvm::Function* ext = otherFunction(cx, "ext", llvm::GlobalValue::ExternalLinkage, false);
         callOf(cx, ext);
         return t.bound(17);
     },
     "LLVM ERROR: relocation R_X86_64_PLT32 against 'ext' in section '.text': "
     "the symbol is not defined in the object"},
    {"GlobalHoldingAFunctionsAddress",
     [](EmitTest& t, Context& cx) {
         new llvm::GlobalVariable(*cx.module, cx.ptrType, true, llvm::GlobalValue::PrivateLinkage, cx.curFn,
                                  "table");
         return t.bound(17);
     },
     "LLVM ERROR: relocation R_X86_64_64 against 'entry1' in section '.data.rel.ro': not PC-relative"},
    {"FusedMultiplyAddOfTheCLibrary",
     [](EmitTest& t, Context& cx) {
         llvm::Value* x = cx.builder.CreateSIToFP(cx.asInt(t.bound(17)), cx.floatTypes[1]);
         llvm::Value* r = cx.builder.CreateCall(cx._getIntrinsic(llvm::Intrinsic::fma, cx.floatTypes[1]), {x, x, x});
         return t.tagged(cx.builder.CreateFPToSI(r, cx.i64Type));
     },
     "LLVM ERROR: relocation R_X86_64_PLT32 against 'fma' in section '.text': "
     "the symbol is not defined in the object"},
    // A weak definition is not the loader's to supply, so the linker asks
    // the resolver for it, which answers at once.
    {"AddressOfAWeakFunction",
     [](EmitTest&, Context& cx) -> llvm::Value* {
         return otherFunction(cx, "weakfn", llvm::GlobalValue::WeakAnyLinkage, true);
     },
     "LLVM ERROR: RuntimeDyld failed: symbols not defined in the object: weakfn"},
    // Its call goes through a stub and an entry of a GOT that the linker
    // reserves no room for.
    {"CallOfAWeakFunction",
     [](EmitTest& t, Context& cx) {
         llvm::Function* weak = otherFunction(cx, "weakfn", llvm::GlobalValue::WeakAnyLinkage, true);
         callOf(cx, weak);
         return t.bound(17);
     },
     "LLVM ERROR: section '.got' of 8 bytes at offset 0 passes the 0 bytes reserved for read-write data"},
};

TEST_P(Refused, EndsTheProcessNamingTheReason)
{
    buildEntry();
    EXPECT_EXIT(cx->compile(), testing::ExitedWithCode(1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Loader, Refused, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& i) { return i.param.name; });

// LLVM's code generator is never handed a broken module.
TEST_F(EmitTest, BrokenModuleStopsWithTheVerifiersFirstMessage)
{
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {11})}));
    ASSERT_TRUE(cx->verify()) << "the entry block has no terminator";
    EXPECT_EXIT(cx->compile(), testing::ExitedWithCode(1),
                "^LLVM ERROR: module 'm' is broken: Basic Block in function 'entry1' does not have terminator!\n$");
}

// ---- output for inspection ---------------------------------------------

TEST_F(EmitTest, AssemblyAndObjectFilesForInspection)
{
    buildScaleModule();
    const std::string stem = scratchDir() + "/scale";
    cx->dumpAsm(stem);
    cx->dumpObj(stem);
    EXPECT_NE(readFile(stem + ".s").find("entry1:"), std::string::npos);
    EXPECT_EQ(readFile(stem + ".o").substr(0, 4), "\x7f" "ELF");

    testing::internal::CaptureStdout();
    cx->dumpAsm();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("entry1:"), std::string::npos);
}

// A file that cannot be opened is reported, not fatal.
TEST_F(EmitTest, FileInAMissingDirectoryIsReportedAndNothingWritten)
{
    buildScaleModule();
    const std::string stem = scratchDir() + "/no-such-dir/scale";
    testing::internal::CaptureStderr();
    cx->dumpAsm(stem);
    cx->dumpObj(stem);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unable to open output file '" + stem + ".s'\n" + "unable to open output file '" + stem + ".o'\n");
    EXPECT_FALSE(exists(stem + ".s"));
    EXPECT_FALSE(exists(stem + ".o"));
}

} // namespace
