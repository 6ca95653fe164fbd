/*
 * Turns an ML string list into the null-terminated pointer array that the exec calls require; an
 * empty list gives the null pointer alone.
 */
#include "exec-args.h"

std::vector<char*> ExecVector(MLValue strings)
{
    std::vector<char*> v;
    for (MLValue l = strings; l != MLNil; l = RecSel(l, 1))
        v.push_back(StringChars(RecSel(l, 0)));
    v.push_back(nullptr);
    return v;
}
