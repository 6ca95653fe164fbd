; What would move rsp off the ML frame base stops compilation with a clear
; message instead of emitting code that breaks the frame, and with exit
; status 1, as an input error, not an abort with crash diagnostics ("not"
; fails on a crash).
; RUN: not llc -mtriple=x86_64-unknown-linux-gnu -relocation-model=static -o /dev/null < %S/inputs/big.ll 2>&1 | FileCheck %s --check-prefix=BIG
; RUN: not llc -mtriple=x86_64-unknown-linux-gnu -relocation-model=static -o /dev/null < %S/inputs/stack-arg.ll 2>&1 | FileCheck %s --check-prefix=ARG
; RUN: not llc -mtriple=x86_64-unknown-linux-gnu -relocation-model=static -o /dev/null < %S/inputs/realign.ll 2>&1 | FileCheck %s --check-prefix=ALIGN
; RUN: not llc -mtriple=x86_64-unknown-linux-gnu -relocation-model=static -o /dev/null < %S/inputs/frame-pointer.ll 2>&1 | FileCheck %s --check-prefix=FP
; BIG: kvtcc function 'big' needs 9000 bytes of stack, more than the 8192-byte spill area
; ARG: kvtcc function 'fifteen' has arguments or other fixed objects on the stack
; ALIGN: kvtcc function 'aligned' needs stack realignment
; FP: kvtcc function 'with_fp' needs a frame pointer
