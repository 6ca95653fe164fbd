// The library's function table: the ML names ML code binds by, in order,
// each served by its C function.
#include <gtest/gtest.h>

#include "c-libraries.h"
#include "talvo-runtime/talvo-runt.h"

namespace {

// Pairs each name that ML code binds by with the C function expected to serve it, then walks the
// library's real table in step with that list. Each entry is checked for its name, its function
// pointer and the value BindCFun returns for that name. The walk ends by requiring the null entry
// that closes the table.
struct Row {
    const char* name;
    CFunPtr fn;
};

TEST(RunTLibrary, TableRowsInOrder)
{
    const Row rows[] = {
        {"argv", _ml_Proc_argv},
        {"rawArgv", _ml_Proc_raw_argv},
        {"cmdName", _ml_Proc_cmd_name},
        {"shiftArgv", _ml_Proc_shift_argv},
        {"blastIn", _ml_RunT_blast_in},
        {"blastOut", _ml_RunT_blast_out},
        {"debug", _ml_RunT_debug},
        {"dummy", _ml_RunT_dummy},
        {"exportHeap", _ml_RunT_export_heap},
        {"exportFn", _ml_RunT_export_fun},
        {"gcControl", _ml_RunT_gc_ctl},
        {"gcCounterReset", _ml_RunT_gc_counter_reset},
        {"gcCounterRead", _ml_RunT_gc_counter_read},
        {"itick", _ml_RunT_itick},
        {"mkCodeObj", _ml_RunT_mk_code_obj},
        {"mkExec", _ml_RunT_mkexec},
        {"mkLiterals", _ml_RunT_mkliterals},
        {"sysInfo", _ml_RunT_sysinfo},
        {"record1", _ml_RunT_record1},
        {"recordConcat", _ml_RunT_recordconcat},
        {"setIntTimer", _ml_RunT_setitimer},
    };
    EXPECT_STREQ(TALVO_RunT_Library.name, "TALVO-RunT");
    EXPECT_EQ(TALVO_RunT_Library.init, nullptr);
    const CFunction* f = TALVO_RunT_Library.cfuns;
    for (const Row& row : rows) {
        // A table shorter than the list ends in a null name, and the assertion stops here before f
        // moves past the end.
        ASSERT_NE(f->name, nullptr) << "missing " << row.name;
        EXPECT_STREQ(f->name, row.name);
        EXPECT_EQ(f->fn, row.fn) << row.name;
        // Binding gives the address of the table entry, not of the function, so a caller can reach
        // both name and fn through it.
        EXPECT_EQ(BindCFun("TALVO-RunT", row.name), PtrToML(f)) << row.name;
        f++;
    }
    // A row added at the end of the table but not to the list shows up here as a non-null name.
    EXPECT_EQ(f->name, nullptr);
    EXPECT_EQ(f->fn, nullptr);
}

}  // namespace
