/*
 * Hands one timing receiver to all 16 thread slots of a direction, each with its own index; null
 * detaches it.
 */
#include "Codec.h"

void Codec::setTimingBreakdownEncode(ITimingBreakdown* breakdown)
{
    m_encodeBreakdown = breakdown;
    for (int32_t i = 0; i < 16; ++i)
        m_encodeThreadBreakdowns[i] = {breakdown, i};
}

void Codec::setTimingBreakdownDecode(ITimingBreakdown* breakdown)
{
    m_decodeBreakdown = breakdown;
    for (int32_t i = 0; i < 16; ++i)
        m_decodeThreadBreakdowns[i] = {breakdown, i};
}
