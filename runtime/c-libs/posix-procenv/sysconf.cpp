// sysconf: the value of a system configuration variable, named as its
// _SC_ constant without the prefix.
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "name-value.h"
#include "posix-procenv.h"

namespace {

// Sorted by strcmp on the names.
NameValue values[] = {
    {"2_CHAR_TERM", _SC_2_CHAR_TERM},
    {"2_C_BIND", _SC_2_C_BIND},
    {"2_C_DEV", _SC_2_C_DEV},
    {"2_FORT_DEV", _SC_2_FORT_DEV},
    {"2_FORT_RUN", _SC_2_FORT_RUN},
    {"2_LOCALEDEF", _SC_2_LOCALEDEF},
    {"2_PBS", _SC_2_PBS},
    {"2_PBS_ACCOUNTING", _SC_2_PBS_ACCOUNTING},
    {"2_PBS_CHECKPOINT", _SC_2_PBS_CHECKPOINT},
    {"2_PBS_LOCATE", _SC_2_PBS_LOCATE},
    {"2_PBS_MESSAGE", _SC_2_PBS_MESSAGE},
    {"2_PBS_TRACK", _SC_2_PBS_TRACK},
    {"2_SW_DEV", _SC_2_SW_DEV},
    {"2_UPE", _SC_2_UPE},
    {"2_VERSION", _SC_2_VERSION},
    {"ADVISORY_INFO", _SC_ADVISORY_INFO},
    {"AIO_LISTIO_MAX", _SC_AIO_LISTIO_MAX},
    {"AIO_MAX", _SC_AIO_MAX},
    {"AIO_PRIO_DELTA_MAX", _SC_AIO_PRIO_DELTA_MAX},
    {"ARG_MAX", _SC_ARG_MAX},
    {"ASYNCHRONOUS_IO", _SC_ASYNCHRONOUS_IO},
    {"ATEXIT_MAX", _SC_ATEXIT_MAX},
    {"BARRIERS", _SC_BARRIERS},
    {"BC_BASE_MAX", _SC_BC_BASE_MAX},
    {"BC_DIM_MAX", _SC_BC_DIM_MAX},
    {"BC_SCALE_MAX", _SC_BC_SCALE_MAX},
    {"BC_STRING_MAX", _SC_BC_STRING_MAX},
    {"CHILD_MAX", _SC_CHILD_MAX},
    {"CLK_TCK", _SC_CLK_TCK},
    {"CLOCK_SELECTION", _SC_CLOCK_SELECTION},
    {"COLL_WEIGHTS_MAX", _SC_COLL_WEIGHTS_MAX},
    {"CPUTIME", _SC_CPUTIME},
    {"DELAYTIMER_MAX", _SC_DELAYTIMER_MAX},
    {"EXPR_NEST_MAX", _SC_EXPR_NEST_MAX},
    {"FILE_LOCKING", _SC_FILE_LOCKING},
    {"FSYNC", _SC_FSYNC},
    {"GETGR_R_SIZE_MAX", _SC_GETGR_R_SIZE_MAX},
    {"GETPW_R_SIZE_MAX", _SC_GETPW_R_SIZE_MAX},
    {"HOST_NAME_MAX", _SC_HOST_NAME_MAX},
    {"IOV_MAX", _SC_IOV_MAX},
    {"IPV6", _SC_IPV6},
    {"JOB_CONTROL", _SC_JOB_CONTROL},
    {"LINE_MAX", _SC_LINE_MAX},
    {"LOGIN_NAME_MAX", _SC_LOGIN_NAME_MAX},
    {"MEMLOCK", _SC_MEMLOCK},
    {"MEMLOCK_RANGE", _SC_MEMLOCK_RANGE},
    {"MEMORY_PROTECTION", _SC_MEMORY_PROTECTION},
    {"MESSAGE_PASSING", _SC_MESSAGE_PASSING},
    {"MONOTONIC_CLOCK", _SC_MONOTONIC_CLOCK},
    {"MQ_OPEN_MAX", _SC_MQ_OPEN_MAX},
    {"MQ_PRIO_MAX", _SC_MQ_PRIO_MAX},
    {"NGROUPS_MAX", _SC_NGROUPS_MAX},
    {"NPROCESSORS_CONF", _SC_NPROCESSORS_CONF},
    {"NPROCESSORS_ONLN", _SC_NPROCESSORS_ONLN},
    {"OPEN_MAX", _SC_OPEN_MAX},
    {"PAGESIZE", _SC_PAGESIZE},
    {"PASS_MAX", _SC_PASS_MAX},
    {"PHYS_PAGES", _SC_PHYS_PAGES},
    {"PRIORITIZED_IO", _SC_PRIORITIZED_IO},
    {"PRIORITY_SCHEDULING", _SC_PRIORITY_SCHEDULING},
    {"RAW_SOCKETS", _SC_RAW_SOCKETS},
    {"READER_WRITER_LOCKS", _SC_READER_WRITER_LOCKS},
    {"REALTIME_SIGNALS", _SC_REALTIME_SIGNALS},
    {"REGEXP", _SC_REGEXP},
    {"RE_DUP_MAX", _SC_RE_DUP_MAX},
    {"RTSIG_MAX", _SC_RTSIG_MAX},
    {"SAVED_IDS", _SC_SAVED_IDS},
    {"SEMAPHORES", _SC_SEMAPHORES},
    {"SEM_NSEMS_MAX", _SC_SEM_NSEMS_MAX},
    {"SEM_VALUE_MAX", _SC_SEM_VALUE_MAX},
    {"SHARED_MEMORY_OBJECTS", _SC_SHARED_MEMORY_OBJECTS},
    {"SHELL", _SC_SHELL},
    {"SIGQUEUE_MAX", _SC_SIGQUEUE_MAX},
    {"SPAWN", _SC_SPAWN},
    {"SPIN_LOCKS", _SC_SPIN_LOCKS},
    {"SPORADIC_SERVER", _SC_SPORADIC_SERVER},
    {"SS_REPL_MAX", _SC_SS_REPL_MAX},
    {"STREAM_MAX", _SC_STREAM_MAX},
    {"SYMLOOP_MAX", _SC_SYMLOOP_MAX},
    {"SYNCHRONIZED_IO", _SC_SYNCHRONIZED_IO},
    {"THREADS", _SC_THREADS},
    {"THREAD_ATTR_STACKADDR", _SC_THREAD_ATTR_STACKADDR},
    {"THREAD_ATTR_STACKSIZE", _SC_THREAD_ATTR_STACKSIZE},
    {"THREAD_CPUTIME", _SC_THREAD_CPUTIME},
    {"THREAD_DESTRUCTOR_ITERATIONS", _SC_THREAD_DESTRUCTOR_ITERATIONS},
    {"THREAD_KEYS_MAX", _SC_THREAD_KEYS_MAX},
    {"THREAD_PRIORITY_SCHEDULING", _SC_THREAD_PRIORITY_SCHEDULING},
    {"THREAD_PRIO_INHERIT", _SC_THREAD_PRIO_INHERIT},
    {"THREAD_PRIO_PROTECT", _SC_THREAD_PRIO_PROTECT},
    {"THREAD_PROCESS_SHARED", _SC_THREAD_PROCESS_SHARED},
    {"THREAD_SAFE_FUNCTIONS", _SC_THREAD_SAFE_FUNCTIONS},
    {"THREAD_SPORADIC_SERVER", _SC_THREAD_SPORADIC_SERVER},
    {"THREAD_STACK_MIN", _SC_THREAD_STACK_MIN},
    {"THREAD_THREADS_MAX", _SC_THREAD_THREADS_MAX},
    {"TIMEOUTS", _SC_TIMEOUTS},
    {"TIMERS", _SC_TIMERS},
    {"TIMER_MAX", _SC_TIMER_MAX},
    {"TRACE", _SC_TRACE},
    {"TRACE_EVENT_FILTER", _SC_TRACE_EVENT_FILTER},
    {"TRACE_EVENT_NAME_MAX", _SC_TRACE_EVENT_NAME_MAX},
    {"TRACE_INHERIT", _SC_TRACE_INHERIT},
    {"TRACE_LOG", _SC_TRACE_LOG},
    {"TRACE_NAME_MAX", _SC_TRACE_NAME_MAX},
    {"TRACE_SYS_MAX", _SC_TRACE_SYS_MAX},
    {"TRACE_USER_EVENT_MAX", _SC_TRACE_USER_EVENT_MAX},
    {"TTY_NAME_MAX", _SC_TTY_NAME_MAX},
    {"TYPED_MEMORY_OBJECTS", _SC_TYPED_MEMORY_OBJECTS},
    {"TZNAME_MAX", _SC_TZNAME_MAX},
    {"V6_ILP32_OFF32", _SC_V6_ILP32_OFF32},
    {"V6_ILP32_OFFBIG", _SC_V6_ILP32_OFFBIG},
    {"V6_LP64_OFF64", _SC_V6_LP64_OFF64},
    {"V6_LPBIG_OFFBIG", _SC_V6_LPBIG_OFFBIG},
    {"VERSION", _SC_VERSION},
    {"XBS5_ILP32_OFF32", _SC_XBS5_ILP32_OFF32},
    {"XBS5_ILP32_OFFBIG", _SC_XBS5_ILP32_OFFBIG},
    {"XBS5_LP64_OFF64", _SC_XBS5_LP64_OFF64},
    {"XBS5_LPBIG_OFFBIG", _SC_XBS5_LPBIG_OFFBIG},
    {"XOPEN_CRYPT", _SC_XOPEN_CRYPT},
    {"XOPEN_ENH_I18N", _SC_XOPEN_ENH_I18N},
    {"XOPEN_LEGACY", _SC_XOPEN_LEGACY},
    {"XOPEN_REALTIME", _SC_XOPEN_REALTIME},
    {"XOPEN_REALTIME_THREADS", _SC_XOPEN_REALTIME_THREADS},
    {"XOPEN_SHM", _SC_XOPEN_SHM},
    {"XOPEN_STREAMS", _SC_XOPEN_STREAMS},
    {"XOPEN_UNIX", _SC_XOPEN_UNIX},
    {"XOPEN_VERSION", _SC_XOPEN_VERSION},
    {"XOPEN_XCU_VERSION", _SC_XOPEN_XCU_VERSION},
};

// A row added or dropped must be matched by this count, or the build stops. The count says nothing
// about order, which has to be kept by hand: strcmp puts digits before capitals and capitals
// before the underscore, so 2_CHAR_TERM precedes 2_C_BIND ('H' is 72, '_' is 95), and THREADS
// precedes THREAD_ATTR_STACKADDR for the same reason.
static_assert(std::size(values) == 127);

}  // namespace

// A name not in the table fails with EINVAL.  A negative answer that
// leaves errno at 0 means the variable has no limit or the feature is
// absent.
MLValue _ml_P_ProcEnv_sysconf(MLState* msp, MLValue arg)
{
    // The row count is taken from the array itself, so the lookup follows the table when it grows.
    // Names are matched without the _SC_ prefix: "OPEN_MAX" finds the row that holds _SC_OPEN_MAX.
    const NameValue* row = _ml_posix_nv_lookup(StringChars(arg), values, int32_t(std::size(values)));
    if (row == nullptr) {
        // No system call has failed at this point, so errno still holds whatever an earlier call
        // left there. It is set by hand because the raise passes no message of its own. EINVAL is
        // also what sysconf reports for a constant that it does not know, so both cases look alike
        // to the caller.
        errno = EINVAL;
        return RaiseSysError(msp, nullptr, "<sysconf>");
    }
    // Declared ahead of the loop because the condition of a do-while cannot see names declared in
    // its body.
    long value;
    do {
        // sysconf returns -1 both for an error and for a variable without a limit, and in the
        // second case it leaves errno as it was; only a zero stored beforehand tells the two
        // apart. The reset belongs inside the loop: if one pass ended with -1 and EINTR and the
        // next gave -1 without touching errno, the old EINTR would still be there and the loop
        // would go round again.
        errno = 0;
        value = sysconf(row->value);
    } while (value == -1 && errno == EINTR);
    // Zero counts as an answer, not as a failure. The value is known not to be negative here, so
    // widening it to 64 unsigned bits keeps it exact: 1024 open files come back as the word 1024.
    if (value >= 0)
        return WORD_CtoML(msp, uint64_t(value));
    // Must be tested before anything else that could change errno. A nonzero value was set by the
    // last sysconf call, since each pass starts from 0, and the null message leaves the error to
    // be told by errno.
    if (errno != 0)
        return RaiseSysError(msp, nullptr, "<sysconf>");
    // Reached with a negative value and errno at 0. There is no error number to report, so the
    // exception carries a text instead. An unlimited variable ends here too: the ML caller gets an
    // exception for it, not a very large word.
    return RaiseSysError(msp, "unsupported POSIX feature", "<sysconf>");
}
