; The convention has no callee-saved registers: a function that clobbers
; the registers the C convention preserves saves none of them, and a call
; preserves nothing, so values live across it are spilled.
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s

; CHECK-LABEL: clobbers:
; CHECK-NOT: push
; CHECK-NOT: pop
; CHECK: retq
define kvtcc void @clobbers() {
  call void asm sideeffect "", "~{rbx},~{r12},~{r13},~{r15},~{rbp}"()
  ret void
}

; A C-convention caller of a kvtcc function keeps its own callee-saved
; registers safe itself, because the callee may clobber all of them.
; CHECK-LABEL: c_caller:
; CHECK-DAG: pushq %rbx
; CHECK-DAG: pushq %r12
; CHECK-DAG: pushq %r13
; CHECK-DAG: pushq %r15
; CHECK-DAG: pushq %rbp
; CHECK: callq ml_fn
define void @c_caller() {
  call kvtcc void @ml_fn()
  ret void
}
declare dso_local kvtcc void @ml_fn()
