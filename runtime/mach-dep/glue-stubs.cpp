// The C side of the glue stand-ins in glue-stubs.S.
#include "messages.h"

extern "C" [[noreturn]] void GlueEntryMissing(const char* entry)
{
    Die("machine glue entry %s is not built into this runtime", entry);
}
