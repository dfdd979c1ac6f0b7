#pragma once

// FFmpeg, and x264 through it, print information lines by default: a host
// linking the library keeps its output clean when only warnings and errors
// are printed. Called wherever the library first uses FFmpeg; sets the level
// once per process, so a host may still choose another afterwards.
void limitFFmpegLoggingToWarnings();
