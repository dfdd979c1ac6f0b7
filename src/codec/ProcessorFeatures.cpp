/*
 * Reports which instruction sets the block kernels may use, combining what CPUID says with the cap
 * from the environment. The cap is read on first use and kept for the life of the process, while
 * the processor is asked on every call. currentProcessorClass sums the answers up as one class.
 */
#include "ProcessorFeatures.h"

#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The order matches the array qvx_cpuid fills, so a name serves as the index for test_cpuid_flag.
enum Register { EAX, EBX, ECX, EDX };

struct FeatureCap {
    ProcessorClass highest;
    bool avx2;
};

// What QVX_CPU_FEATURES allows. A value it does not know is reported and
// taken as "plain": a mistyped cap must not let every kernel run.
FeatureCap featureCapOf(const char* value)
{
    // An empty variable counts as unset and lifts the cap.
    if (!value || !*value)
        return {ProcessorClass::SSSE3, true};
    if (std::strcmp(value, "ssse3") == 0)
        return {ProcessorClass::SSSE3, false};
    if (std::strcmp(value, "sse2") == 0)
        return {ProcessorClass::SSE2, false};
    if (std::strcmp(value, "plain") != 0)
        std::fprintf(stderr, "QVX_CPU_FEATURES=%s is not plain, sse2 or ssse3; using plain\n", value);
    return {ProcessorClass::Plain, false};
}

// Read once: the cap is a setting of the process, not of a call.
const FeatureCap& featureCap()
{
    static const FeatureCap cap = featureCapOf(std::getenv("QVX_CPU_FEATURES"));
    return cap;
}

ProcessorClass allowedClass()
{
    return featureCap().highest;
}

bool avx2Allowed()
{
    return featureCap().avx2;
}

}

void qvx_cpuid(uint32_t registers[4], int32_t leaf)
{
    __cpuid(leaf, registers[EAX], registers[EBX], registers[ECX], registers[EDX]);
}

int32_t test_cpuid_flag(int index, int bit)
{
    uint32_t registers[4];
    qvx_cpuid(registers, 1);
    return int32_t(registers[index] >> bit & 1);
}

// These three report the bare processor flag; the cap does not touch them.
int32_t has_mmx() { return test_cpuid_flag(EDX, 23); }
int32_t has_sse41() { return test_cpuid_flag(ECX, 19); }
int32_t has_sse42() { return test_cpuid_flag(ECX, 20); }

int32_t has_sse2()
{
    // The comparison relies on ProcessorClass being declared from lowest to highest.
    return allowedClass() >= ProcessorClass::SSE2 && test_cpuid_flag(EDX, 26);
}

int32_t has_ssse3()
{
    return allowedClass() >= ProcessorClass::SSSE3 && test_cpuid_flag(ECX, 9);
}

int32_t has_avx2()
{
    __builtin_cpu_init();
    // Going through has_ssse3 means AVX2 is never reported where SSSE3 is not.
    return has_ssse3() && avx2Allowed() && __builtin_cpu_supports("avx2");
}

ProcessorClass currentProcessorClass()
{
    // The highest class is tested first, since a processor with SSSE3 passes the SSE2 test as
    // well.
    if (has_ssse3())
        return ProcessorClass::SSSE3;
    if (has_sse2())
        return ProcessorClass::SSE2;
    return ProcessorClass::Plain;
}
