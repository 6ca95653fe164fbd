; A tail call followed by "ret void" becomes a jump (sibling call), with all
; arguments in registers and nothing popped; a notail call stays a call.
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static < %s | FileCheck %s

declare dso_local kvtcc void @next(ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr)

; CHECK-LABEL: jump_on:
; CHECK-NOT: call
; CHECK: jmp next # TAILCALL
define kvtcc void @jump_on(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                           ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9) {
  tail call kvtcc void @next(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                             ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9)
  ret void
}

; Through a pointer (a closure's code address) the jump is indirect.
; CHECK-LABEL: jump_indirect:
; CHECK: movq (%r9), %[[CODE:r[a-z0-9]+]]
; CHECK-NEXT: jmpq *%[[CODE]] # TAILCALL
define kvtcc void @jump_indirect(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                                 ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9) {
  %code = load ptr, ptr %a4
  tail call kvtcc void %code(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                             ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9)
  ret void
}

; CHECK-LABEL: stays_call:
; CHECK: callq next
; CHECK: retq
define kvtcc void @stays_call(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                              ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9) {
  notail call kvtcc void @next(ptr %a0, ptr %a1, ptr %a2, ptr %a3, ptr %a4,
                               ptr %a5, ptr %a6, ptr %a7, ptr %a8, ptr %a9)
  ret void
}
