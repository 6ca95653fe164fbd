; Results use the argument registers in the same order: a structure of ten
; pointers comes back in rdi, r14, r15, r8, r9, rsi, rbx, rcx, rdx, rbp.
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s

%ten = type { ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr }
@g0 = dso_local global ptr null
@g1 = dso_local global ptr null
@g2 = dso_local global ptr null
@g3 = dso_local global ptr null
@g4 = dso_local global ptr null
@g5 = dso_local global ptr null
@g6 = dso_local global ptr null
@g7 = dso_local global ptr null
@g8 = dso_local global ptr null
@g9 = dso_local global ptr null

declare dso_local kvtcc %ten @produce()

; CHECK-LABEL: consume:
; CHECK: callq produce
; CHECK-DAG: movq %rdi, g0(%rip)
; CHECK-DAG: movq %r14, g1(%rip)
; CHECK-DAG: movq %r15, g2(%rip)
; CHECK-DAG: movq %r8, g3(%rip)
; CHECK-DAG: movq %r9, g4(%rip)
; CHECK-DAG: movq %rsi, g5(%rip)
; CHECK-DAG: movq %rbx, g6(%rip)
; CHECK-DAG: movq %rcx, g7(%rip)
; CHECK-DAG: movq %rdx, g8(%rip)
; CHECK-DAG: movq %rbp, g9(%rip)
define void @consume() {
  %r = call kvtcc %ten @produce()
  %v0 = extractvalue %ten %r, 0
  %v1 = extractvalue %ten %r, 1
  %v2 = extractvalue %ten %r, 2
  %v3 = extractvalue %ten %r, 3
  %v4 = extractvalue %ten %r, 4
  %v5 = extractvalue %ten %r, 5
  %v6 = extractvalue %ten %r, 6
  %v7 = extractvalue %ten %r, 7
  %v8 = extractvalue %ten %r, 8
  %v9 = extractvalue %ten %r, 9
  store ptr %v0, ptr @g0
  store ptr %v1, ptr @g1
  store ptr %v2, ptr @g2
  store ptr %v3, ptr @g3
  store ptr %v4, ptr @g4
  store ptr %v5, ptr @g5
  store ptr %v6, ptr @g6
  store ptr %v7, ptr @g7
  store ptr %v8, ptr @g8
  store ptr %v9, ptr @g9
  ret void
}

; The callee side: returning the ten arguments unchanged needs no move at
; all, since result k and argument k share a register.
; CHECK-LABEL: identity:
; CHECK-NEXT: .cfi_startproc
; CHECK-NEXT: # %bb.0:
; CHECK-NEXT: retq
define kvtcc %ten @identity(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                            ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9) {
  %r0 = insertvalue %ten poison, ptr %a0, 0
  %r1 = insertvalue %ten %r0, ptr %a1, 1
  %r2 = insertvalue %ten %r1, ptr %a2, 2
  %r3 = insertvalue %ten %r2, ptr %a3, 3
  %r4 = insertvalue %ten %r3, ptr %a4, 4
  %r5 = insertvalue %ten %r4, ptr %a5, 5
  %r6 = insertvalue %ten %r5, ptr %a6, 6
  %r7 = insertvalue %ten %r6, ptr %a7, 7
  %r8 = insertvalue %ten %r7, ptr %a8, 8
  %r9 = insertvalue %ten %r8, ptr %a9, 9
  ret %ten %r9
}
