/*
 * Opens one file through MetaDataParser and prints a line for each metadata stream, then a total.
 * Each identifier the parser returns is used twice: to ask for the stream's place in the file and
 * to find a readable name. Only places and lengths are shown, not the contents of the streams.
 */
#include "StreamsCommand.h"

#include "CommandLine.h"
#include "MetaDataParser.h"
#include "MetaDataUUID.h"

#include <boost/uuid/uuid_io.hpp>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace ploxtool {

namespace {

// Searches the table from the top and returns a string literal, so the pointer stays valid after
// the local array is gone. An identifier without a row is still listed, as unknown.
const char* streamName(const boost::uuids::uuid& identifier)
{
    using namespace QVXMetaData;
    // Holds the addresses of the identifiers, so none is copied. A new kind of stream needs a row
    // here to be listed by name.
    const std::pair<const boost::uuids::uuid*, const char*> names[] = {
        {&s_caretPositionUUID, "caret position"},
        {&s_cursorActionUUID, "cursor action"},
        {&s_cursorImageUUID, "cursor image"},
        {&s_cursorLocationUUID, "cursor location"},
        {&s_cursorOpacityUUID, "cursor opacity"},
        {&s_keyboardActionUUID, "keyboard action"},
        {&s_recordingRegionUUID, "recording region"},
        {&s_topmostWindowUUID, "topmost window"},
        {&s_slideTitlesUUID, "slide titles"},
        {&s_slideTextUUID, "slide text"},
        {&s_slideCommentUUID, "slide comment"},
        {&s_recordingScaleFactorUUID, "recording scale factor"},
        {&s_systemDataUUID, "system data"},
        {&s_miscellanyUUID, "miscellany"},
        {&s_recordingCutTimesUUID, "recording cut times"},
        {&s_deviceFrameCoordinatesUUID, "device frame coordinates"},
        {&s_deviceFrameAspectRatioUUID, "device frame aspect ratio"},
        {&s_deviceFrameDisplayNamesUUID, "device frame display names"},
    };
    for (const auto& [known, name] : names)
        if (*known == identifier)
            return name;
    return "unknown";
}

} // namespace

std::string StreamsCommand::usage() const
{
    return "streams FILE\n"
           "      lists the metadata streams appended to a recording (or held in a stream file): identifier,\n"
           "      kind, offset and length in the file";
}

int StreamsCommand::run(const std::vector<std::string>& arguments)
{
    const CommandLine line(arguments, {}, {});
    if (line.positional().size() != 1)
        throw CommandLine::UsageError("needs exactly one file");
    const auto& path = line.positional().front();
    // True also for a symbolic link to a regular file. A folder or a missing path ends here,
    // before the parser is created.
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("cannot open " + path);
    const auto parser = QVXMetaData::MetaDataParser::create(path);
    const auto identifiers = parser->getAvailableMetaDataUUIDs();
    for (const auto& identifier : identifiers) {
        const auto where = parser->fileDataForUUID(identifier);
        // The casts make the arguments match %llu whatever integer type the fields have. The
        // string made by to_string lives until printf returns, so its c_str is valid here.
        std::printf("stream %s (%s): offset %llu, length %llu\n", boost::uuids::to_string(identifier).c_str(),
                    streamName(identifier), static_cast<unsigned long long>(where.offset),
                    static_cast<unsigned long long>(where.length));
    }
    // A file without streams prints a total of 0 and still counts as success.
    std::printf("%zu metadata streams\n", identifiers.size());
    return 0;
}

} // namespace ploxtool
