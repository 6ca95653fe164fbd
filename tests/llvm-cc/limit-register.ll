; R14 holds the heap-limit pointer at every instruction of a kvtcc function:
; the register allocator never gives it to a temporary, even when ten ML
; values are live and more temporaries are live than registers are free, so
; a signal handler that zeroes R14 in an interrupted context always hits the
; limit.  The only writes of R14 allowed are those that set it for a call or
; a return; here none is needed, since the limit is already in R14.  The
; frame guarantee holds under the same pressure.
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s
; RUN: llc -O1 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s

%ten = type { ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr }
declare i64 @llvm.read_register.i64(metadata)
declare dso_local kvtcc void @next(ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr)

; No instruction names R14 (or a part of it) as its destination, and every
; spill lies in the spill area.
; CHECK-LABEL: pressure:
; CHECK-NOT: {{, %r14[dwb]?$}}
; CHECK-NOT: -{{[0-9]+}}(%rsp)
; CHECK-NOT: {{(sub|add)q .*%rsp$}}
; CHECK: movq %rax, {{[0-9]*}}(%rsp)
; CHECK-NOT: {{, %r14[dwb]?$}}
; CHECK-NOT: -{{[0-9]+}}(%rsp)
; CHECK-NOT: {{(sub|add)q .*%rsp$}}
; CHECK: jmp next
define kvtcc void @pressure(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
    ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9) {
  %p0 = getelementptr inbounds i64, ptr %a9, i64 0
  %x0 = load volatile i64, ptr %p0
  %p1 = getelementptr inbounds i64, ptr %a9, i64 1
  %x1 = load volatile i64, ptr %p1
  %p2 = getelementptr inbounds i64, ptr %a9, i64 2
  %x2 = load volatile i64, ptr %p2
  %p3 = getelementptr inbounds i64, ptr %a9, i64 3
  %x3 = load volatile i64, ptr %p3
  %p4 = getelementptr inbounds i64, ptr %a9, i64 4
  %x4 = load volatile i64, ptr %p4
  %p5 = getelementptr inbounds i64, ptr %a9, i64 5
  %x5 = load volatile i64, ptr %p5
  %p6 = getelementptr inbounds i64, ptr %a9, i64 6
  %x6 = load volatile i64, ptr %p6
  %p7 = getelementptr inbounds i64, ptr %a9, i64 7
  %x7 = load volatile i64, ptr %p7
  %p8 = getelementptr inbounds i64, ptr %a9, i64 8
  %x8 = load volatile i64, ptr %p8
  %p9 = getelementptr inbounds i64, ptr %a9, i64 9
  %x9 = load volatile i64, ptr %p9
  %p10 = getelementptr inbounds i64, ptr %a9, i64 10
  %x10 = load volatile i64, ptr %p10
  %p11 = getelementptr inbounds i64, ptr %a9, i64 11
  %x11 = load volatile i64, ptr %p11
  %p12 = getelementptr inbounds i64, ptr %a9, i64 12
  %x12 = load volatile i64, ptr %p12
  %p13 = getelementptr inbounds i64, ptr %a9, i64 13
  %x13 = load volatile i64, ptr %p13
  %p14 = getelementptr inbounds i64, ptr %a9, i64 14
  %x14 = load volatile i64, ptr %p14
  %p15 = getelementptr inbounds i64, ptr %a9, i64 15
  %x15 = load volatile i64, ptr %p15
  %p16 = getelementptr inbounds i64, ptr %a9, i64 16
  %x16 = load volatile i64, ptr %p16
  %p17 = getelementptr inbounds i64, ptr %a9, i64 17
  %x17 = load volatile i64, ptr %p17
  %p18 = getelementptr inbounds i64, ptr %a9, i64 18
  %x18 = load volatile i64, ptr %p18
  %p19 = getelementptr inbounds i64, ptr %a9, i64 19
  %x19 = load volatile i64, ptr %p19
  %m0 = mul i64 %x0, %x3
  %s0 = add i64 %m0, 0
  %m1 = mul i64 %x1, %x10
  %s1 = add i64 %m1, %s0
  %m2 = mul i64 %x2, %x17
  %s2 = add i64 %m2, %s1
  %m3 = mul i64 %x3, %x4
  %s3 = add i64 %m3, %s2
  %m4 = mul i64 %x4, %x11
  %s4 = add i64 %m4, %s3
  %m5 = mul i64 %x5, %x18
  %s5 = add i64 %m5, %s4
  %m6 = mul i64 %x6, %x5
  %s6 = add i64 %m6, %s5
  %m7 = mul i64 %x7, %x12
  %s7 = add i64 %m7, %s6
  %m8 = mul i64 %x8, %x19
  %s8 = add i64 %m8, %s7
  %m9 = mul i64 %x9, %x6
  %s9 = add i64 %m9, %s8
  %m10 = mul i64 %x10, %x13
  %s10 = add i64 %m10, %s9
  %m11 = mul i64 %x11, %x0
  %s11 = add i64 %m11, %s10
  %m12 = mul i64 %x12, %x7
  %s12 = add i64 %m12, %s11
  %m13 = mul i64 %x13, %x14
  %s13 = add i64 %m13, %s12
  %m14 = mul i64 %x14, %x1
  %s14 = add i64 %m14, %s13
  %m15 = mul i64 %x15, %x8
  %s15 = add i64 %m15, %s14
  %m16 = mul i64 %x16, %x15
  %s16 = add i64 %m16, %s15
  %m17 = mul i64 %x17, %x2
  %s17 = add i64 %m17, %s16
  %m18 = mul i64 %x18, %x9
  %s18 = add i64 %m18, %s17
  %m19 = mul i64 %x19, %x16
  %s19 = add i64 %m19, %s18
  %q0 = getelementptr inbounds i64, ptr %a9, i64 20
  store volatile i64 %x0, ptr %q0
  %q1 = getelementptr inbounds i64, ptr %a9, i64 21
  store volatile i64 %x1, ptr %q1
  %q2 = getelementptr inbounds i64, ptr %a9, i64 22
  store volatile i64 %x2, ptr %q2
  %q3 = getelementptr inbounds i64, ptr %a9, i64 23
  store volatile i64 %x3, ptr %q3
  %q4 = getelementptr inbounds i64, ptr %a9, i64 24
  store volatile i64 %x4, ptr %q4
  %q5 = getelementptr inbounds i64, ptr %a9, i64 25
  store volatile i64 %x5, ptr %q5
  %q6 = getelementptr inbounds i64, ptr %a9, i64 26
  store volatile i64 %x6, ptr %q6
  %q7 = getelementptr inbounds i64, ptr %a9, i64 27
  store volatile i64 %x7, ptr %q7
  %q8 = getelementptr inbounds i64, ptr %a9, i64 28
  store volatile i64 %x8, ptr %q8
  %q9 = getelementptr inbounds i64, ptr %a9, i64 29
  store volatile i64 %x9, ptr %q9
  %q10 = getelementptr inbounds i64, ptr %a9, i64 30
  store volatile i64 %x10, ptr %q10
  %q11 = getelementptr inbounds i64, ptr %a9, i64 31
  store volatile i64 %x11, ptr %q11
  %q12 = getelementptr inbounds i64, ptr %a9, i64 32
  store volatile i64 %x12, ptr %q12
  %q13 = getelementptr inbounds i64, ptr %a9, i64 33
  store volatile i64 %x13, ptr %q13
  %q14 = getelementptr inbounds i64, ptr %a9, i64 34
  store volatile i64 %x14, ptr %q14
  %q15 = getelementptr inbounds i64, ptr %a9, i64 35
  store volatile i64 %x15, ptr %q15
  %q16 = getelementptr inbounds i64, ptr %a9, i64 36
  store volatile i64 %x16, ptr %q16
  %q17 = getelementptr inbounds i64, ptr %a9, i64 37
  store volatile i64 %x17, ptr %q17
  %q18 = getelementptr inbounds i64, ptr %a9, i64 38
  store volatile i64 %x18, ptr %q18
  %q19 = getelementptr inbounds i64, ptr %a9, i64 39
  store volatile i64 %x19, ptr %q19
  %q = getelementptr inbounds i64, ptr %a9, i64 40
  store volatile i64 %s19, ptr %q
  tail call kvtcc void @next(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4, ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9)
  ret void
}

; The same with a call of the collector entry in the middle: the limit the
; collector returns in R14 is the one passed on, again without a move.
; CHECK-LABEL: pressure_gc:
; CHECK-NOT: {{, %r14[dwb]?$}}
; CHECK-NOT: -{{[0-9]+}}(%rsp)
; CHECK-NOT: {{(sub|add)q .*%rsp$}}
; CHECK: callq *8240(%{{rsp|r[a-z0-9]+}})
; CHECK-NOT: {{, %r14[dwb]?$}}
; CHECK-NOT: -{{[0-9]+}}(%rsp)
; CHECK-NOT: {{(sub|add)q .*%rsp$}}
; CHECK: jmp next
define kvtcc void @pressure_gc(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
    ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9) {
  %p0 = getelementptr inbounds i64, ptr %a9, i64 0
  %x0 = load volatile i64, ptr %p0
  %p1 = getelementptr inbounds i64, ptr %a9, i64 1
  %x1 = load volatile i64, ptr %p1
  %p2 = getelementptr inbounds i64, ptr %a9, i64 2
  %x2 = load volatile i64, ptr %p2
  %p3 = getelementptr inbounds i64, ptr %a9, i64 3
  %x3 = load volatile i64, ptr %p3
  %p4 = getelementptr inbounds i64, ptr %a9, i64 4
  %x4 = load volatile i64, ptr %p4
  %p5 = getelementptr inbounds i64, ptr %a9, i64 5
  %x5 = load volatile i64, ptr %p5
  %p6 = getelementptr inbounds i64, ptr %a9, i64 6
  %x6 = load volatile i64, ptr %p6
  %p7 = getelementptr inbounds i64, ptr %a9, i64 7
  %x7 = load volatile i64, ptr %p7
  %p8 = getelementptr inbounds i64, ptr %a9, i64 8
  %x8 = load volatile i64, ptr %p8
  %p9 = getelementptr inbounds i64, ptr %a9, i64 9
  %x9 = load volatile i64, ptr %p9
  %p10 = getelementptr inbounds i64, ptr %a9, i64 10
  %x10 = load volatile i64, ptr %p10
  %p11 = getelementptr inbounds i64, ptr %a9, i64 11
  %x11 = load volatile i64, ptr %p11
  %p12 = getelementptr inbounds i64, ptr %a9, i64 12
  %x12 = load volatile i64, ptr %p12
  %p13 = getelementptr inbounds i64, ptr %a9, i64 13
  %x13 = load volatile i64, ptr %p13
  %p14 = getelementptr inbounds i64, ptr %a9, i64 14
  %x14 = load volatile i64, ptr %p14
  %p15 = getelementptr inbounds i64, ptr %a9, i64 15
  %x15 = load volatile i64, ptr %p15
  %p16 = getelementptr inbounds i64, ptr %a9, i64 16
  %x16 = load volatile i64, ptr %p16
  %p17 = getelementptr inbounds i64, ptr %a9, i64 17
  %x17 = load volatile i64, ptr %p17
  %p18 = getelementptr inbounds i64, ptr %a9, i64 18
  %x18 = load volatile i64, ptr %p18
  %p19 = getelementptr inbounds i64, ptr %a9, i64 19
  %x19 = load volatile i64, ptr %p19
  %sp = call i64 @llvm.read_register.i64(metadata !0)
  %slot = add i64 %sp, 8240
  %sl = inttoptr i64 %slot to ptr
  %gc = load ptr, ptr %sl
  %r = notail call kvtcc %ten %gc(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4, ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9)
  %b0 = extractvalue %ten %r, 0
  %b1 = extractvalue %ten %r, 1
  %b2 = extractvalue %ten %r, 2
  %b3 = extractvalue %ten %r, 3
  %b4 = extractvalue %ten %r, 4
  %b5 = extractvalue %ten %r, 5
  %b6 = extractvalue %ten %r, 6
  %b7 = extractvalue %ten %r, 7
  %b8 = extractvalue %ten %r, 8
  %b9 = extractvalue %ten %r, 9
  %m0 = mul i64 %x0, %x3
  %s0 = add i64 %m0, 0
  %m1 = mul i64 %x1, %x10
  %s1 = add i64 %m1, %s0
  %m2 = mul i64 %x2, %x17
  %s2 = add i64 %m2, %s1
  %m3 = mul i64 %x3, %x4
  %s3 = add i64 %m3, %s2
  %m4 = mul i64 %x4, %x11
  %s4 = add i64 %m4, %s3
  %m5 = mul i64 %x5, %x18
  %s5 = add i64 %m5, %s4
  %m6 = mul i64 %x6, %x5
  %s6 = add i64 %m6, %s5
  %m7 = mul i64 %x7, %x12
  %s7 = add i64 %m7, %s6
  %m8 = mul i64 %x8, %x19
  %s8 = add i64 %m8, %s7
  %m9 = mul i64 %x9, %x6
  %s9 = add i64 %m9, %s8
  %m10 = mul i64 %x10, %x13
  %s10 = add i64 %m10, %s9
  %m11 = mul i64 %x11, %x0
  %s11 = add i64 %m11, %s10
  %m12 = mul i64 %x12, %x7
  %s12 = add i64 %m12, %s11
  %m13 = mul i64 %x13, %x14
  %s13 = add i64 %m13, %s12
  %m14 = mul i64 %x14, %x1
  %s14 = add i64 %m14, %s13
  %m15 = mul i64 %x15, %x8
  %s15 = add i64 %m15, %s14
  %m16 = mul i64 %x16, %x15
  %s16 = add i64 %m16, %s15
  %m17 = mul i64 %x17, %x2
  %s17 = add i64 %m17, %s16
  %m18 = mul i64 %x18, %x9
  %s18 = add i64 %m18, %s17
  %m19 = mul i64 %x19, %x16
  %s19 = add i64 %m19, %s18
  %q0 = getelementptr inbounds i64, ptr %b9, i64 20
  store volatile i64 %x0, ptr %q0
  %q1 = getelementptr inbounds i64, ptr %b9, i64 21
  store volatile i64 %x1, ptr %q1
  %q2 = getelementptr inbounds i64, ptr %b9, i64 22
  store volatile i64 %x2, ptr %q2
  %q3 = getelementptr inbounds i64, ptr %b9, i64 23
  store volatile i64 %x3, ptr %q3
  %q4 = getelementptr inbounds i64, ptr %b9, i64 24
  store volatile i64 %x4, ptr %q4
  %q5 = getelementptr inbounds i64, ptr %b9, i64 25
  store volatile i64 %x5, ptr %q5
  %q6 = getelementptr inbounds i64, ptr %b9, i64 26
  store volatile i64 %x6, ptr %q6
  %q7 = getelementptr inbounds i64, ptr %b9, i64 27
  store volatile i64 %x7, ptr %q7
  %q8 = getelementptr inbounds i64, ptr %b9, i64 28
  store volatile i64 %x8, ptr %q8
  %q9 = getelementptr inbounds i64, ptr %b9, i64 29
  store volatile i64 %x9, ptr %q9
  %q10 = getelementptr inbounds i64, ptr %b9, i64 30
  store volatile i64 %x10, ptr %q10
  %q11 = getelementptr inbounds i64, ptr %b9, i64 31
  store volatile i64 %x11, ptr %q11
  %q12 = getelementptr inbounds i64, ptr %b9, i64 32
  store volatile i64 %x12, ptr %q12
  %q13 = getelementptr inbounds i64, ptr %b9, i64 33
  store volatile i64 %x13, ptr %q13
  %q14 = getelementptr inbounds i64, ptr %b9, i64 34
  store volatile i64 %x14, ptr %q14
  %q15 = getelementptr inbounds i64, ptr %b9, i64 35
  store volatile i64 %x15, ptr %q15
  %q16 = getelementptr inbounds i64, ptr %b9, i64 36
  store volatile i64 %x16, ptr %q16
  %q17 = getelementptr inbounds i64, ptr %b9, i64 37
  store volatile i64 %x17, ptr %q17
  %q18 = getelementptr inbounds i64, ptr %b9, i64 38
  store volatile i64 %x18, ptr %q18
  %q19 = getelementptr inbounds i64, ptr %b9, i64 39
  store volatile i64 %x19, ptr %q19
  %q = getelementptr inbounds i64, ptr %b9, i64 40
  store volatile i64 %s19, ptr %q
  tail call kvtcc void @next(ptr %b0, ptr %b1, ptr %b2, ptr %b3, ptr %b4, ptr %b5, ptr %b6, ptr %b7, ptr %b8, ptr %b9)
  ret void
}

!0 = !{!"rsp"}
