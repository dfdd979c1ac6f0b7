/*
 * Parses the stream identifiers from text once, at start-up, and tells whether a given one is
 * known by comparing it with a fixed list. Every identifier on the list shares version 1.
 */
#include "MetaDataUUID.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <array>
#include <iostream>

namespace QVXMetaData {

namespace {

// Malformed text makes the generator throw, and during start-up that ends the program, so a typing
// error below shows at once.
boost::uuids::uuid streamUUID(const char* text)
{
    return boost::uuids::string_generator()(text);
}

} // namespace

// These are set by running code before main, so a global in another source file must not read them
// in its own initializer: it could see an identifier not yet set. The header's extern declarations
// give them external linkage, which a const at namespace scope would otherwise lack.
const boost::uuids::uuid s_caretPositionUUID = streamUUID("2b7b6aef-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_cursorActionUUID = streamUUID("2b7b6af0-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_cursorImageUUID = streamUUID("2b7b6af1-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_cursorLocationUUID = streamUUID("2b7b6af2-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_cursorOpacityUUID = streamUUID("2b7b6af3-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_keyboardActionUUID = streamUUID("2b7b6af5-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_recordingRegionUUID = streamUUID("2b7b6af6-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_topmostWindowUUID = streamUUID("2b7b6af7-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_slideTitlesUUID = streamUUID("2b7b6af8-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_slideTextUUID = streamUUID("2b7b6af9-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_slideCommentUUID = streamUUID("2b7b6afa-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_recordingScaleFactorUUID = streamUUID("2b7b6afb-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_systemDataUUID = streamUUID("2b7b6afc-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_miscellanyUUID = streamUUID("2b7b6a00-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_recordingCutTimesUUID = streamUUID("2b7b6a01-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_deviceFrameCoordinatesUUID = streamUUID("2b7b6a02-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_deviceFrameAspectRatioUUID = streamUUID("2b7b6a03-7a1f-11e2-83d0-0017f200be7f");
const boost::uuids::uuid s_deviceFrameDisplayNamesUUID = streamUUID("2b7b6a04-7a1f-11e2-83d0-0017f200be7f");

std::optional<uint32_t> MetaDataUUID::currentVersionForUUID(const boost::uuids::uuid& identifier)
{
    // A new stream needs its address here as well as its definition above, and the array size
    // raised with it. A size larger than the list would leave null pointers at the end, which the
    // search below would dereference.
    const std::array<const boost::uuids::uuid*, 18> known = {
        &s_caretPositionUUID, &s_cursorActionUUID, &s_cursorImageUUID, &s_cursorLocationUUID,
        &s_cursorOpacityUUID, &s_keyboardActionUUID, &s_recordingRegionUUID, &s_topmostWindowUUID,
        &s_slideTitlesUUID, &s_slideTextUUID, &s_slideCommentUUID, &s_recordingScaleFactorUUID,
        &s_systemDataUUID, &s_miscellanyUUID, &s_recordingCutTimesUUID, &s_deviceFrameCoordinatesUUID,
        &s_deviceFrameAspectRatioUUID, &s_deviceFrameDisplayNamesUUID};
    const bool isKnown = std::any_of(known.begin(), known.end(),
                                     [&](const boost::uuids::uuid* candidate) { return *candidate == identifier; });
    if (isKnown)
        return 1;
    std::cout << "MetaDataUUID::currentVersionForUUID - unsupported UUID = " << identifier << std::endl;
    return std::nullopt;
}

} // namespace QVXMetaData
