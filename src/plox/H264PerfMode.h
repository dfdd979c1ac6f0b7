#pragma once

namespace PLOX {

// Carried to the H.264 encoder's settings; callers pass -1 and no encoder reads it.
using H264_Perf_Mode = int;

} // namespace PLOX
