/*
 * Small kernels over integers, a linked list, doubles and a switch. Signed sums abort on overflow
 * through AddOrStop, and SumList writes its cells into the caller's arena.
 */
#include "native-programs.h"

#include <cstdlib>

namespace native {

namespace {

int64_t AddOrStop(int64_t a, int64_t b)
{
    int64_t s;
    if (__builtin_add_overflow(a, b, &s)) abort();
    return s;
}

struct Cell {
    uint64_t desc;
    int64_t head;
    Cell* tail;
};

}  // namespace

int64_t Fib(int64_t n) { return n < 2 ? n : AddOrStop(Fib(n - 1), Fib(n - 2)); }

int64_t LoopSum(int64_t n)
{
    int64_t s = 1;
    // Adding 2i keeps the tag bit: n = 4 gives 1 + 0 + 2 + 4 + 6 = 13, which is 2 * 6 + 1.
    for (int64_t i = 0; i < n; i++) s = AddOrStop(s, i + i);
    return s;
}

int64_t SumList(int64_t n, uint64_t* arena)
{
    Cell* cells = reinterpret_cast<Cell*>(arena);
    Cell* list = nullptr;
    // Counts down so that the finished list starts at 1; with n <= 0 it stays empty and the sum is
    // 0.
    for (int64_t i = n; i > 0; i--) {
        Cell* c = cells++;
        *c = {0x102, i, list};
        list = c;
    }
    int64_t s = 0;
    for (; list != nullptr; list = list->tail) s = AddOrStop(s, list->head);
    return s;
}

double DotProduct(const double* a, const double* b, int64_t n)
{
    double s = 0;
    for (int64_t i = 0; i < n; i++) s += a[i] * b[i];
    return s;
}

uint64_t SwitchDispatch(int64_t n)
{
    // Unsigned, so the arithmetic below wraps modulo 2^64 instead of stopping.
    uint64_t s = 0;
    for (uint64_t i = 0; i < uint64_t(n); i++) {
        switch (i & 7) {
        case 0: s = s + i; break;
        case 1: s = s ^ i; break;
        case 2: s = s - i; break;
        case 3: s = s + 3 * i; break;
        case 4: s = s + (i << 2); break;
        case 5: s = s ^ (7 * i); break;
        case 6: s = s - uint64_t(int64_t(i) >> 1); break;
        default: s = 3 * s + i; break;
        }
    }
    return s;
}

}  // namespace native
