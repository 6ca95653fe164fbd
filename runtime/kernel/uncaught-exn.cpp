// The report of an exception that reached the top-level handler.  Every
// length that ML code controls is bounded by the buffers here.
#include <climits>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "ml-exceptions.h"
#include "run-ml-internal.h"

namespace {

constexpr size_t TextSzB = 1024;

// A length that %.*s may take: within [0, TextSzB].
int Bounded(int64_t len)
{
    if (len < 0) return 0;
    return len > int64_t(TextSzB) ? int(TextSzB) : int(len);
}

bool IsMLString(MLValue v) { return IsBoxed(v) && ObjDesc(v) == DescString; }

void FormatValue(char* buf, size_t size, MLValue v)
{
    if (!IsBoxed(v) && (v & 1) != 0)
        snprintf(buf, size, "%ld\n", long(INT_MLtoC(v)));
    else if (IsMLString(v))
        snprintf(buf, size, "\"%.*s\"", Bounded(SeqLen(v)), StringChars(v));
    else
        snprintf(buf, size, "<unknown>");
}

// The last string of the traceback, null for nil.
MLValue LastOf(MLValue list)
{
    MLValue last = 0;
    for (; list != MLNil; list = RecSel(list, 1))
        last = RecSel(list, 0);
    return last;
}

}  // namespace

void UncaughtException(MLValue packet)
{
    char text[TextSzB];
    FormatValue(text, sizeof text, RecSel(packet, ExnArg));
    MLValue where = LastOf(RecSel(packet, ExnTraceback));
    if (where != 0) {
        size_t used = strnlen(text, sizeof text);
        snprintf(text + used, sizeof text - used, " raised at %.*s", Bounded(SeqLen(where)), StringChars(where));
    }
    MLValue name = RecSel(RecSel(packet, ExnId), 0);
    Die("Uncaught exception %.*s with %s\n", Bounded(SeqLen(name)), StringChars(name), text);
}
