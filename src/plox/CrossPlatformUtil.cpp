/*
 * Opens streams in binary mode whatever mode the caller passes; a failed open shows in the
 * stream's state.
 */
#include "CrossPlatformUtil.h"

void CrossPlatformUtil::fileOpen(std::ifstream& stream, const std::string& utf8Path, std::ios_base::openmode mode)
{
    stream.open(utf8Path, mode | std::ios_base::binary);
}

void CrossPlatformUtil::fileOpen(std::fstream& stream, const std::string& utf8Path, std::ios_base::openmode mode)
{
    stream.open(utf8Path, mode | std::ios_base::binary);
}
