/* Byte offsets of the MLState and VProcState fields that the machine glue
 * reads and writes.  Plain #defines so that assembly sources can include
 * this file; ml-state.h checks every one against the C++ records. */
#ifndef TALVO_ML_STATE_OFFSETS_H
#define TALVO_ML_STATE_OFFSETS_H

#define MLSTATE_SIZE            128
#define MLSTATE_HEAP            0
#define MLSTATE_VPROC           8
#define MLSTATE_ALLOCPTR        16
#define MLSTATE_LIMITPTR        24
#define MLSTATE_STOREPTR        32
#define MLSTATE_EXNPTR          40
#define MLSTATE_VARPTR          48
#define MLSTATE_LINKREG         56
#define MLSTATE_CLOSUREREG      64
#define MLSTATE_CONTREG         72
#define MLSTATE_CALLEESAVE0     80
#define MLSTATE_CALLEESAVE1     88
#define MLSTATE_CALLEESAVE2     96
#define MLSTATE_ARGREG          104
#define MLSTATE_PC              112
#define MLSTATE_FAULTPC         120

#define VPROC_HEAP              0
#define VPROC_MLSTATE           8
#define VPROC_INML              16
#define VPROC_HANDLERPENDING    24
#define VPROC_INSIGHANDLER      32
#define VPROC_TOTALSIGSRECEIVED 40
#define VPROC_TOTALSIGSHANDLED  48

#endif
