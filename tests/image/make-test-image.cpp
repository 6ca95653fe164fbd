// Writes the images that the process tests start runtime from.
//
//   make-test-image heap IMAGE      a heap image whose saved pc is ML code
//                                   that returns at once
//   make-test-image fn IMAGE        a function image of such a function
//   make-test-image embed IMAGE S [SHORT]
//                                   assembly that defines talvo_heap_image
//                                   over the bytes of IMAGE; with SHORT, its
//                                   first word claims SHORT bytes fewer
//
// The ML code is one instruction, "jmp *%rsi": it passes its argument on to
// its continuation, which is return_c, so the run loop ends normally.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "c-globals.h"
#include "heap-image.h"
#include "heap.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"

namespace {

MLValue ReturningCode(MLState* msp)
{
    std::vector<uint8_t> code(64, 0xcc);
    code[0] = 0xff;  // jmp *%rsi
    code[1] = 0xe6;
    memset(code.data() + 48, 0, 16);
    strcpy(reinterpret_cast<char*>(code.data()) + 48, "<test>");
    code[63] = 2;
    return ML_AllocCode(msp, code.data(), code.size());
}

int WriteImage(const char* kind, const char* path)
{
    RecordGlobals();
    HeapParams params = {0, -1, -1};
    MLState* msp = AllocMLState(true, &params);
    MLValue code = ReturningCode(msp);
    MLValue data = MkList(msp, {MkString(msp, "saved"), MkReal(msp, 1.5), StaticValue(_ML_string0)});
    FILE* f = fopen(path, "wb");
    if (f == nullptr) {
        perror(path);
        return 1;
    }
    int ok;
    if (strcmp(kind, "fn") == 0) {
        MLValue closure = MkTuple(msp, {code, data});
        ok = ExportFnImage(msp, closure, f);
    } else {
        msp->pc = code;
        msp->contReg = return_c;
        msp->exnPtr = StaticValue(handle_v);
        msp->argReg = data;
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
