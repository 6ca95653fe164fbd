; Narrow integers take a whole register of the integer list, extended as
; their attributes say; floating-point values take XMM registers in order
; without disturbing the integer order.
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s

@v32 = dso_local global i32 0
@d0 = dso_local global double 0.0
@d1 = dso_local global double 0.0
@g0 = dso_local global i64 0
@g1 = dso_local global i64 0
@g2 = dso_local global i64 0
@g3 = dso_local global i64 0

declare dso_local kvtcc void @take4(ptr, ptr, ptr, i32)
declare dso_local kvtcc void @take4z(ptr, ptr, ptr, i32 zeroext)
declare dso_local kvtcc void @take4s(ptr, ptr, ptr, i32 signext)

; CHECK-LABEL: pass_zext:
; CHECK: movl v32(%rip), %r8d
; CHECK: callq take4z
define void @pass_zext() {
  %x = load i32, ptr @v32
  call kvtcc void @take4z(ptr null, ptr null, ptr null, i32 zeroext %x)
  ret void
}

; CHECK-LABEL: pass_sext:
; CHECK: movslq v32(%rip), %r8
; CHECK: callq take4s
define void @pass_sext() {
  %x = load i32, ptr @v32
  call kvtcc void @take4s(ptr null, ptr null, ptr null, i32 signext %x)
  ret void
}

; A zeroext parameter arrives already extended: the callee uses all of r8.
; CHECK-LABEL: recv_zext:
; CHECK-NOT: movl
; CHECK: movq %r8, g0(%rip)
define kvtcc void @recv_zext(ptr %a, ptr %b, ptr %c, i32 zeroext %x) {
  %w = zext i32 %x to i64
  store i64 %w, ptr @g0
  ret void
}

; CHECK-LABEL: mixed:
; CHECK-DAG: movq %rdi, g0(%rip)
; CHECK-DAG: movsd %xmm0, d0(%rip)
; CHECK-DAG: movq %r14, g1(%rip)
; CHECK-DAG: movsd %xmm1, d1(%rip)
; CHECK-DAG: movq %r15, g2(%rip)
define kvtcc void @mixed(i64 %a, double %x, i64 %b, double %y, i64 %c) {
  store i64 %a, ptr @g0
  store double %x, ptr @d0
  store i64 %b, ptr @g1
  store double %y, ptr @d1
  store i64 %c, ptr @g2
  ret void
}

; Sixteen doubles fill XMM0 to XMM15; a C-convention caller puts the
; seventeenth on the stack.
; CHECK-LABEL: call17:
; CHECK: {{movsd %xmm[0-9]+, \(%rsp\)|movq %r[a-z0-9]+, \(%rsp\)|pushq}}
; CHECK: callq take17
define void @call17() {
  call kvtcc void @take17(double 1.0, double 2.0, double 3.0, double 4.0,
                          double 5.0, double 6.0, double 7.0, double 8.0,
                          double 9.0, double 10.0, double 11.0, double 12.0,
                          double 13.0, double 14.0, double 15.0, double 16.0,
                          double 17.0)
  ret void
}
declare dso_local kvtcc void @take17(double, double, double, double, double, double,
                           double, double, double, double, double, double,
                           double, double, double, double, double)

; CHECK-LABEL: recv16:
; CHECK: movsd %xmm15, d0(%rip)
define kvtcc void @recv16(double %x0, double %x1, double %x2, double %x3,
                          double %x4, double %x5, double %x6, double %x7,
                          double %x8, double %x9, double %x10, double %x11,
                          double %x12, double %x13, double %x14, double %x15) {
  store double %x15, ptr @d0
  ret void
}
