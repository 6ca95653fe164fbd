; The fourteen integer argument registers, in order, for pointers and i64.
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s

@g0 = dso_local global i64 0
@g1 = dso_local global i64 0
@g2 = dso_local global i64 0
@g3 = dso_local global i64 0
@g4 = dso_local global i64 0
@g5 = dso_local global i64 0
@g6 = dso_local global i64 0
@g7 = dso_local global i64 0
@g8 = dso_local global i64 0
@g9 = dso_local global i64 0
@g10 = dso_local global i64 0
@g11 = dso_local global i64 0
@g12 = dso_local global i64 0
@g13 = dso_local global i64 0
@g14 = dso_local global i64 0

; CHECK-LABEL: args14:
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
; CHECK-DAG: movq %r10, g10(%rip)
; CHECK-DAG: movq %r11, g11(%rip)
; CHECK-DAG: movq %r12, g12(%rip)
; CHECK-DAG: movq %r13, g13(%rip)
; CHECK: retq
define kvtcc void @args14(ptr %a1, ptr %a2, ptr %a3, ptr %a4, ptr %a5, ptr %a6,
                          ptr %a7, i64 %a8, i64 %a9, ptr %a10, i64 %a11,
                          i64 %a12, i64 %a13, i64 %a14) {
  store ptr %a1, ptr @g0
  store ptr %a2, ptr @g1
  store ptr %a3, ptr @g2
  store ptr %a4, ptr @g3
  store ptr %a5, ptr @g4
  store ptr %a6, ptr @g5
  store ptr %a7, ptr @g6
  store i64 %a8, ptr @g7
  store i64 %a9, ptr @g8
  store ptr %a10, ptr @g9
  store i64 %a11, ptr @g10
  store i64 %a12, ptr @g11
  store i64 %a13, ptr @g12
  store i64 %a14, ptr @g13
  ret void
}

; A caller in the C convention sets up the same fourteen registers and puts
; the fifteenth integer on the stack, where the platform's C rules place it.
; CHECK-LABEL: call15:
; CHECK-DAG: movl $1, %edi
; CHECK-DAG: movl $2, %r14d
; CHECK-DAG: movl $3, %r15d
; CHECK-DAG: movl $4, %r8d
; CHECK-DAG: movl $5, %r9d
; CHECK-DAG: movl $6, %esi
; CHECK-DAG: movl $7, %ebx
; CHECK-DAG: movl $8, %ecx
; CHECK-DAG: movl $9, %edx
; CHECK-DAG: movl $10, %ebp
; CHECK-DAG: movl $11, %r10d
; CHECK-DAG: movl $12, %r11d
; CHECK-DAG: movl $13, %r12d
; CHECK-DAG: movl $14, %r13d
; CHECK-DAG: {{pushq \$15|movq \$15, \(%rsp\)}}
; CHECK: callq take15
define void @call15() {
  call kvtcc void @take15(i64 1, i64 2, i64 3, i64 4, i64 5, i64 6, i64 7,
                          i64 8, i64 9, i64 10, i64 11, i64 12, i64 13,
                          i64 14, i64 15)
  ret void
}
declare dso_local kvtcc void @take15(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64,
                           i64, i64, i64, i64, i64)
