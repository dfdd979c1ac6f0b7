#pragma once

// Steps of the SSE2 transforms that the SSSE3 kernels share; forced inline
// so that each kernel is built for its own instruction set.
#include <emmintrin.h>

namespace transform_sse2 {

#define QVX_TRANSFORM_STEP __attribute__((always_inline)) inline

QVX_TRANSFORM_STEP __m128i times2(__m128i x) { return _mm_slli_epi16(x, 1); }
QVX_TRANSFORM_STEP __m128i times5(__m128i x) { return _mm_add_epi16(_mm_slli_epi16(x, 2), x); }

// The four combinations of the transform matrix over four vectors:
// out[f] = sum over i of M[f][i] * in[i], lane by lane.
QVX_TRANSFORM_STEP void combine(const __m128i in[4], __m128i out[4])
{
    const __m128i s03 = _mm_add_epi16(in[0], in[3]), d03 = _mm_sub_epi16(in[0], in[3]);
    const __m128i s12 = _mm_add_epi16(in[1], in[2]), d12 = _mm_sub_epi16(in[1], in[2]);
    out[0] = _mm_add_epi16(s03, s12);
    out[1] = _mm_add_epi16(times5(d03), times2(d12));
    out[2] = _mm_sub_epi16(s03, s12);
    out[3] = _mm_sub_epi16(times2(d03), times5(d12));
}

// The inverse basis: rows 0 and 2 of the matrix scaled by 5.
QVX_TRANSFORM_STEP void combineInverse(const __m128i in[4], __m128i out[4])
{
    const __m128i five0 = times5(_mm_add_epi16(in[0], in[2])), five2 = times5(_mm_sub_epi16(in[0], in[2]));
    out[0] = _mm_add_epi16(five0, _mm_add_epi16(times5(in[1]), times2(in[3])));
    out[1] = _mm_add_epi16(five2, _mm_sub_epi16(times2(in[1]), times5(in[3])));
    out[2] = _mm_sub_epi16(five2, _mm_sub_epi16(times2(in[1]), times5(in[3])));
    out[3] = _mm_sub_epi16(five0, _mm_add_epi16(times5(in[1]), times2(in[3])));
}

// Two 4x4 transposes side by side: lanes (A0..A3, B0..B3) of four vectors
// become four vectors of (A, B) columns.
QVX_TRANSFORM_STEP void transpose4x8(const __m128i in[4], __m128i out[4])
{
    const __m128i t0 = _mm_unpacklo_epi16(in[0], in[1]), t1 = _mm_unpackhi_epi16(in[0], in[1]);
    const __m128i t2 = _mm_unpacklo_epi16(in[2], in[3]), t3 = _mm_unpackhi_epi16(in[2], in[3]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    out[0] = _mm_unpacklo_epi64(u0, u2);
    out[1] = _mm_unpackhi_epi64(u0, u2);
    out[2] = _mm_unpacklo_epi64(u1, u3);
    out[3] = _mm_unpackhi_epi64(u1, u3);
}

}
