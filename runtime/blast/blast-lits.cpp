// Embedded objects of a blast: the code objects that the blasted graph
// reaches.  They would be placed at the start of the string data, but no
// code object can be blasted, so the table is always empty when a blast
// is written.
#include "addr-tbl.h"
#include "bigobj.h"
#include "blast-gc.h"
#include "messages.h"

static void BlastGC_AssignLits(Word, void*, void* obj)
{
    const EmbObjEntry* e = static_cast<EmbObjEntry*>(obj);
    if (e->kind != EmbObjCode) return;
    // The tag's bytes may be an image's: escaped, the message is one line.
    const char* tag = BO_AddrToCodeObjTag(e->obj);
    char shown[256];
    Die("BlastGC_AssignLits: the blasted value reaches code object %#llx (%s)", (unsigned long long)e->obj,
        tag != nullptr ? EscapeBytes(tag, shown, sizeof shown) : "no tag");
}

uint64_t BlastGC_AssignLitAddrs(BlastReport* report, int, uint64_t offset)
{
    AddrTblApply(report->embObjTbl, nullptr, BlastGC_AssignLits);
    return offset;
}

// Unreachable: BlastGC_AssignLits has stopped the process for any entry.
static void BlastGC_ExtractLits(Word, void*, void*) { Die("BlastGC_ExtractLits"); }

void BlastGC_BlastLits(Writer* wr)
{
    AddrTblApply(BlastGCS.EmbObjTbl, wr, BlastGC_ExtractLits);
}
