; kvtcc functions never move rsp: they have no prologue or epilogue, call
; the collector entry through the frame slot at rsp+8240 with rsp at the
; frame base, and keep their spills inside the spill area [rsp, rsp+8192).
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s
; RUN: llc -O0 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s --check-prefix=O0

%ten = type { ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr }
declare i64 @llvm.read_register.i64(metadata)
declare dso_local kvtcc void @next(ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, double, double)

; CHECK-LABEL: gc_call:
; CHECK-NOT: push
; CHECK-NOT: {{(sub|add)q .*%rsp$}}
; CHECK-NOT: -{{[0-9]+}}(%rsp)
; CHECK: movsd %xmm{{[0-9]+}}, {{[0-9]*}}(%rsp)
; CHECK-NOT: push
; CHECK: callq *8240(%{{rsp|r[a-z0-9]+}})
; CHECK-NOT: pop
; CHECK-NOT: {{(sub|add)q .*%rsp$}}
; CHECK-NOT: -{{[0-9]+}}(%rsp)
; CHECK: movsd {{[0-9]*}}(%rsp), %xmm{{[0-9]+}}
; CHECK-NOT: {{(sub|add)q .*%rsp$}}
; CHECK: jmp next
; O0-LABEL: gc_call:
; O0-NOT: push
; O0-NOT: {{(sub|add)q .*%rsp$}}
; O0-NOT: -{{[0-9]+}}(%rsp)
; O0: callq *{{.*}}
; O0-NOT: {{(sub|add)q .*%rsp$}}
; O0-NOT: -{{[0-9]+}}(%rsp)
; O0: jmp next
define kvtcc void @gc_call(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                           ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9,
                           double %f, double %g) {
  %sp = call i64 @llvm.read_register.i64(metadata !0)
  %slot = add i64 %sp, 8240
  %p = inttoptr i64 %slot to ptr
  %gc = load ptr, ptr %p
  %r = notail call kvtcc %ten %gc(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                                  ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9)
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
  %h = fadd double %f, %g
  tail call kvtcc void @next(ptr %v0, ptr %v1, ptr %v2, ptr %v3, ptr %v4,
                             ptr %v5, ptr %v6, ptr %v7, ptr %v8, ptr %v9,
                             double %h, double %f)
  ret void
}

; Locals of a kvtcc function live in the spill area too, aligned.
; CHECK-LABEL: local_array:
; CHECK-NOT: {{(sub|add)q .*%rsp$}}
; CHECK-NOT: -{{[0-9]+}}(%rsp)
; CHECK: retq
define kvtcc i64 @local_array(i64 %i) {
  %a = alloca [100 x i64], align 16
  %e = getelementptr inbounds [100 x i64], ptr %a, i64 0, i64 %i
  store volatile i64 7, ptr %e
  %v = load volatile i64, ptr %a
  ret i64 %v
}

!0 = !{!"rsp"}
