; 256-bit vectors are placed in YMM registers only with AVX.  Without AVX the
; type is not legal, so LLVM splits such a value into two 128-bit halves
; before the convention sees it, and the halves take two XMM registers.
; 512-bit vectors take ZMM registers only with AVX-512.
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static -mattr=+avx < %s | FileCheck %s --check-prefix=AVX
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static -mattr=-avx < %s | FileCheck %s --check-prefix=SSE
; RUN: llc -O2 -mtriple=x86_64-unknown-linux-gnu -relocation-model=static -mattr=+avx512f < %s | FileCheck %s --check-prefix=AVX512

@v = dso_local global <8 x i32> zeroinitializer
@w = dso_local global <16 x i32> zeroinitializer

; AVX-LABEL: two256:
; AVX: vmovaps %ymm1, v(%rip)
; SSE-LABEL: two256:
; SSE-DAG: movaps %xmm2, v(%rip)
; SSE-DAG: movaps %xmm3, v+16(%rip)
define kvtcc void @two256(<8 x i32> %a, <8 x i32> %b) {
  store <8 x i32> %b, ptr @v
  ret void
}

; AVX512-LABEL: two512:
; AVX512: vmovaps %zmm1, w(%rip)
define kvtcc void @two512(<16 x i32> %a, <16 x i32> %b) {
  store <16 x i32> %b, ptr @w
  ret void
}
