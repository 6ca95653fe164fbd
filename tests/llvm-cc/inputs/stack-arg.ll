define kvtcc i64 @fifteen(i64 %a1, i64 %a2, i64 %a3, i64 %a4, i64 %a5, i64 %a6,
                          i64 %a7, i64 %a8, i64 %a9, i64 %a10, i64 %a11,
                          i64 %a12, i64 %a13, i64 %a14, i64 %a15) {
  ret i64 %a15
}
