#!/bin/sh
# Installs the movie-writer library from a build tree into a scratch prefix,
# builds the capture-engine check against it and lets ffprobe judge what the
# check wrote.  Usage: run.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --component qvxwriter --prefix "$scratch/prefix" >/dev/null
test -f "$scratch/prefix/include/qvxwriter/AVFoundationWriter.h"
cmake -S "$source" -B "$scratch/check" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/check" >/dev/null
for type in public.mpeg-4 com.apple.quicktime-movie com.apple.m4v-video; do
    mkdir -p "$scratch/$type"
    LD_LIBRARY_PATH="$scratch/prefix/lib" "$scratch/check/capture-engine-check" "$scratch/$type" "$type" >"$scratch/out" 2>/dev/null
    grep -q "PROGRAM:QVXWriter  PROJECT:QVXWriter-1" "$scratch/out"
    # Four packets' worth of silence: the encoder holds the last one back.
    test "$(tail -n 1 "$scratch/out")" = " 1 3"
    for movie in recorded fast tagged; do
        test -z "$(ffprobe -v error "$scratch/$type/$movie.mp4" 2>&1)"
        test "$(ffprobe -v quiet -show_entries stream=codec_name -of csv=p=0 "$scratch/$type/$movie.mp4" | tr '\n' ' ')" = "h264 aac "
    done
done
movie="$scratch/com.apple.quicktime-movie/initialisers.mov"
test -z "$(ffprobe -v error "$movie" 2>&1)"
test "$(ffprobe -v quiet -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$movie" | tr '\n' ' ')" = "aac,48000,1 aac,44100,2 pcm_s16le,22050,1 "
echo "install check passed"
