// Whether the vector paths are compiled: where the compiler targets SSE2 (every x86-64), unless the
// build asks for the scalar paths alone (TARNWICK_SIMD=OFF defines TARNWICK_SCALAR_ONLY), so that
// the scalar twins of the kernels are tested on a machine that would otherwise never run them.
#pragma once

#if defined(__SSE2__) && !defined(TARNWICK_SCALAR_ONLY)
#define TARNWICK_SSE2_PATHS 1
#endif
