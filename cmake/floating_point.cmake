# Output bits must be identical on every target: no contraction into fused
# multiply-adds, no value-changing optimisations (errno is never read, so
# square roots stay single instructions), and on i686 SSE2 arithmetic
# instead of the x87 unit's 80-bit intermediates.
add_compile_options(-ffp-contract=off -fno-fast-math -fno-math-errno)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
