// Writes the images that the process tests start runtime from.
//
//   make-test-image heap IMAGE      a heap image whose saved pc is ML code
//                                   that prints "resumed the saved heap
//                                   image" and returns
//   make-test-image fn IMAGE        a function image of such a function,
//                                   which prints its first argument
//   make-test-image embed IMAGE S [SHORT]
//                                   assembly that defines talvo_heap_image
//                                   over the bytes of IMAGE; with SHORT, its
//                                   first word claims SHORT bytes fewer
//
// The ML code (ml_say_first) prints the first string of the list in its
// argument's second field with "TALVO-RunT"."debug", on standard error,
// and passes the result to its continuation, return_c, so the run loop
// ends normally.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "c-globals.h"
#include "c-library.h"
#include "heap-image.h"
#include "heap.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"

namespace {

constexpr const char* HeapImageMessage = "resumed the saved heap image\n";

// The closure {code, callc, debug row} of ml_say_first, in a code object
// tagged "<test>".
MLValue SayFirstClosure(MLState* msp)
{
    MLValue code = MkCodeObject(msp, ml_say_first, ml_say_first_end, "<test>");
    return MkTuple(msp, {code, StaticValue(callc_v), BindCFun("TALVO-RunT", "debug")});
}

int WriteImage(const char* kind, const char* path)
{
    RecordGlobals();
    InitCFunList();
    HeapParams params = {0, -1, -1};
    MLState* msp = AllocMLState(true, &params);
    MLValue closure = SayFirstClosure(msp);
    FILE* f = fopen(path, "wb");
    if (f == nullptr) {
        perror(path);
        return 1;
    }
    int ok;
    if (strcmp(kind, "fn") == 0) {
        ok = ExportFnImage(msp, closure, f);
    } else {
        MLValue data = MkList(msp, {MkString(msp, HeapImageMessage), MkReal(msp, 1.5), StaticValue(_ML_string0)});
        msp->argReg = MkTuple(msp, {MLUnit, data});
        EnterClosure(msp, closure);
        msp->contReg = return_c;
        msp->exnPtr = StaticValue(handle_v);
        ok = ExportHeapImage(msp, f);
    }
    if (fclose(f) != 0)
        ok = 0;
    return ok ? 0 : 1;
}

int WriteEmbedding(const char* image, const char* out, uint64_t shortB)
{
    std::ifstream in(image, std::ios::binary | std::ios::ate);
    if (!in) {
        perror(image);
        return 1;
    }
    uint64_t n = (uint64_t(in.tellg()) + 7) / 8 * 8;
    std::ofstream s(out);
    s << "    .section .rodata\n"
      << "    .globl talvo_heap_image\n"
      << "    .type talvo_heap_image, @object\n"
      << "    .p2align 3\n"
      << "talvo_heap_image:\n"
      << "    .quad " << (((n - shortB) << 1) | 1) << "\n"
      << "    .incbin \"" << image << "\"\n"
      << "    .balign 8, 0\n"
      << "    .size talvo_heap_image, " << 8 + n << "\n"
      << "    .section .note.GNU-stack, \"\", @progbits\n";
    return s ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (strcmp(argv[1], "heap") == 0 || strcmp(argv[1], "fn") == 0))
        return WriteImage(argv[1], argv[2]);
    if ((argc == 4 || argc == 5) && strcmp(argv[1], "embed") == 0)
        return WriteEmbedding(argv[2], argv[3], argc == 5 ? strtoull(argv[4], nullptr, 10) : 0);
    fprintf(stderr, "usage: make-test-image heap|fn IMAGE | embed IMAGE OUT.S [SHORT]\n");
    return 2;
}
