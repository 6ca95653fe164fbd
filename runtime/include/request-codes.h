/* The request codes: what a glue entry leaves in the frame and restoreregs
 * returns to the run loop.  Plain #defines so that assembly sources can
 * include this file; C++ sees the enum RequestCode built from them. */
#ifndef TALVO_REQUEST_CODES_H
#define TALVO_REQUEST_CODES_H

#define REQ_GARBAGE_COLLECT     0
#define REQ_RETURN              1
#define REQ_UNCAUGHT_EXCEPTION  2
#define REQ_FAULT               3
#define REQ_BIND_CFUNCTION      4
#define REQ_CALLC               5
#define REQ_ALLOC_STRING        6
#define REQ_ALLOC_BYTEARRAY     7
#define REQ_ALLOC_REALDARRAY    8
#define REQ_ALLOC_ARRAY         9
#define REQ_ALLOC_VECTOR        10
#define REQ_SIGNAL_RETURN       11
#define REQ_SIGNAL_RESUME       12
#define REQ_RAISE_OVERFLOW      13
#define REQ_BUILD_LITERALS      14
#define REQ_POLL_RETURN         15
#define REQ_POLL_RESUME         16

#ifdef __cplusplus
enum RequestCode : int {
    ReqGarbageCollect = REQ_GARBAGE_COLLECT,
    ReqReturn = REQ_RETURN,
    ReqUncaughtException = REQ_UNCAUGHT_EXCEPTION,
    ReqFault = REQ_FAULT,
    ReqBindCFunction = REQ_BIND_CFUNCTION,
    ReqCallC = REQ_CALLC,
    ReqAllocString = REQ_ALLOC_STRING,
    ReqAllocByteArray = REQ_ALLOC_BYTEARRAY,
    ReqAllocRealArray = REQ_ALLOC_REALDARRAY,
    ReqAllocArray = REQ_ALLOC_ARRAY,
    ReqAllocVector = REQ_ALLOC_VECTOR,
    ReqSignalReturn = REQ_SIGNAL_RETURN,
    ReqSignalResume = REQ_SIGNAL_RESUME,
    ReqRaiseOverflow = REQ_RAISE_OVERFLOW,
    ReqBuildLiterals = REQ_BUILD_LITERALS,
    ReqPollReturn = REQ_POLL_RETURN,
    ReqPollResume = REQ_POLL_RESUME,
};
#endif

#endif
