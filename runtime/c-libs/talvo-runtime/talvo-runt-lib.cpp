// The "TALVO-RunT" library: its function table and record.
#include "c-libraries.h"
#include "talvo-runt.h"

namespace {

// The null pair ends the table, which carries no count, so new rows go above it. Each function
// takes the ML state and a single argument; several ML values arrive packed in one record, as
// mkExec's vector and offset do.
const CFunction CFunTable[] = {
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
    {nullptr, nullptr},
};

}  // namespace

// The table has internal linkage, so other files reach it only through this record's pointer.
const CLibrary TALVO_RunT_Library = {"TALVO-RunT", "1.0", "December 15, 1994", nullptr, CFunTable};
