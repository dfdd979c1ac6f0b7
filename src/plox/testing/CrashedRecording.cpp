/*
 * Records fifteen generated frames and hands back the still open writer, for the caller to keep
 * alive.
 */
#include "CrashedRecording.h"

#include "CreatorAttributes.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "Writer.h"

#include <vector>

namespace ploxtesting {

std::shared_ptr<void> recordASecondOfScreen(const std::string& path)
{
    auto writer = PLOX::Writer::create(path, PLOX::CreatorAttributes("Vorlesk", "7.8"));
    auto video = writer->createH264Track(160, 96, 15, PLOX::TrackTagScreen, -1, false);
    std::vector<unsigned char> frame(160 * 96 * 4);
    for (int i = 0; i < 15; ++i) {
        // p / 4 % 160 is the pixel's column, so each frame is a gradient, 5 levels brighter than
        // the last; the peak, 159 + 70 = 229, fits a byte.
        for (std::size_t p = 0; p < frame.size(); ++p)
            frame[p] = static_cast<unsigned char>(p / 4 % 160 + i * 5);
        video->encodeFrame(frame.data(), 1, PLOX::kPixelFormatBGRA, -1);
    }
    return writer;
}

} // namespace ploxtesting
