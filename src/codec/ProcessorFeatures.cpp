#include "ProcessorFeatures.h"

#include <cpuid.h>
#include <cstdlib>
#include <cstring>

namespace {

enum Register { EAX, EBX, ECX, EDX };

// The highest class the environment allows; read once, it is a setting of
// the process, not of a call.
ProcessorClass allowedClass()
{
    static const ProcessorClass allowed = [] {
        const char* value = std::getenv("QVX_CPU_FEATURES");
        if (value && std::strcmp(value, "plain") == 0)
            return ProcessorClass::Plain;
        if (value && std::strcmp(value, "sse2") == 0)
            return ProcessorClass::SSE2;
        return ProcessorClass::SSSE3;
    }();
    return allowed;
}

bool avx2Allowed()
{
    static const bool allowed = [] {
        const char* value = std::getenv("QVX_CPU_FEATURES");
        return !value || std::strcmp(value, "ssse3") != 0;
    }();
    return allowed;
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

int32_t has_mmx() { return test_cpuid_flag(EDX, 23); }
int32_t has_sse41() { return test_cpuid_flag(ECX, 19); }
int32_t has_sse42() { return test_cpuid_flag(ECX, 20); }

int32_t has_sse2()
{
    return allowedClass() >= ProcessorClass::SSE2 && test_cpuid_flag(EDX, 26);
}

int32_t has_ssse3()
{
    return allowedClass() >= ProcessorClass::SSSE3 && test_cpuid_flag(ECX, 9);
}

int32_t has_avx2()
{
    __builtin_cpu_init();
    return has_ssse3() && avx2Allowed() && __builtin_cpu_supports("avx2");
}

ProcessorClass currentProcessorClass()
{
    if (has_ssse3())
        return ProcessorClass::SSSE3;
    if (has_sse2())
        return ProcessorClass::SSE2;
    return ProcessorClass::Plain;
}
