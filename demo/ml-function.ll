; An ML function in the ML calling convention, as the code generator emits
; it: the ten ML registers arrive in rdi, r14, r15, r8, r9, rsi, rbx, rcx,
; rdx, rbp; it allocates a pair (testing the heap limit first, calling the
; collector through the frame slot at rsp+8240 when the test fails) and
; jumps to its continuation with the pair as the argument.
%regs = type { ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr }
declare i64 @llvm.read_register.i64(metadata)

define kvtcc void @fn_pair(ptr %alloc, ptr %limit, ptr %store, ptr %link,
                           ptr %clos, ptr %cont, ptr %cs0, ptr %cs1, ptr %cs2,
                           ptr %arg) {
entry:
  %full = icmp ugt ptr %alloc, %limit
  br i1 %full, label %gc, label %ok
gc:
  %sp = call i64 @llvm.read_register.i64(metadata !0)
  %slot = add i64 %sp, 8240
  %p = inttoptr i64 %slot to ptr
  %callgc = load ptr, ptr %p
  %r = notail call kvtcc %regs %callgc(ptr %alloc, ptr %limit, ptr %store,
                                       ptr %link, ptr %clos, ptr %cont,
                                       ptr %cs0, ptr %cs1, ptr %cs2, ptr %arg)
  %a1 = extractvalue %regs %r, 0
  %l1 = extractvalue %regs %r, 1
  %s1 = extractvalue %regs %r, 2
  %k1 = extractvalue %regs %r, 5
  %x1 = extractvalue %regs %r, 9
  br label %ok
ok:
  %a = phi ptr [ %alloc, %entry ], [ %a1, %gc ]
  %l = phi ptr [ %limit, %entry ], [ %l1, %gc ]
  %s = phi ptr [ %store, %entry ], [ %s1, %gc ]
  %k = phi ptr [ %cont, %entry ], [ %k1, %gc ]
  %x = phi ptr [ %arg, %entry ], [ %x1, %gc ]
  store i64 258, ptr %a                        ; descriptor of a 2-word record
  %f0 = getelementptr inbounds i64, ptr %a, i64 1
  store ptr %x, ptr %f0
  %f1 = getelementptr inbounds i64, ptr %a, i64 2
  store i64 85, ptr %f1                        ; the tagged integer 42
  %next = getelementptr inbounds i64, ptr %a, i64 3
  tail call kvtcc void %k(ptr %next, ptr %l, ptr %s, ptr %k, ptr %k, ptr %k,
                          ptr %cs0, ptr %cs1, ptr %cs2, ptr %f0)
  ret void
}
!0 = !{!"rsp"}
