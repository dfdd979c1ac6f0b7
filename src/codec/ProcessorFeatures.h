#pragma once

#include <cstdint>

// Processor feature tests on CPUID leaf 1, asked afresh on every call so the
// codec never depends on a cached answer. The environment variable
// QVX_CPU_FEATURES ("plain", "sse2" or "ssse3") caps what they report, so
// tests, benchmarks and users can force the plain, SSE2 or SSSE3 kernels on
// any machine; any other value is reported on standard error and taken as
// "plain".
void qvx_cpuid(uint32_t registers[4], int32_t leaf);
int32_t test_cpuid_flag(int index, int bit);

int32_t has_mmx();
int32_t has_sse2();
int32_t has_ssse3();
int32_t has_sse41();
int32_t has_sse42();
// AVX2 with the operating system saving its registers, as the compiler's
// processor model reports it. It does not make a processor class of its own:
// on such processors the SSSE3 class takes the AVX2 colour converters.
int32_t has_avx2();

// The variant class the codec uses on this processor.
enum class ProcessorClass { Plain, SSE2, SSSE3 };
ProcessorClass currentProcessorClass();
