/*
 * Yields numbered slides with made-up text, one per read, until the set count is reached or the
 * pacer stops the wait. A finished show ends without another wait, as the count is tested first.
 */
#include "SyntheticSlideSource.h"

#include <string>

namespace QVXCapture {

SyntheticSlideSource::SyntheticSlideSource(int slideCount, double intervalSeconds, bool paced)
    : m_slideCount(slideCount)
    , m_interval(intervalSeconds)
    , m_pacer(paced, intervalSeconds, nullptr)
{
}

bool SyntheticSlideSource::open()
{
    return true;
}

bool SyntheticSlideSource::read(Buffer<SlideInfo>& slide)
{
    if (m_shown >= m_slideCount || !m_pacer.waitForNext())
        return false;
    ++m_shown;
    const std::string number = std::to_string(m_shown);
    slide.info = SlideInfo{m_shown, "Slide title " + number, "Body of slide " + number, "Notes " + number};
    // The third slide at an interval of 2 gets (3 - 1) x 2 = 4 seconds.
    slide.timeInSeconds = (m_shown - 1) * m_interval;
    return true;
}

void SyntheticSlideSource::interrupt()
{
    m_pacer.interrupt();
}

} // namespace QVXCapture
