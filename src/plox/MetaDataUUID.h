#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <optional>

namespace QVXMetaData {

// Identifiers of the metadata streams; the 16 bytes are those of the text form, in order.
extern const boost::uuids::uuid s_caretPositionUUID;
extern const boost::uuids::uuid s_cursorActionUUID;
extern const boost::uuids::uuid s_cursorImageUUID;
extern const boost::uuids::uuid s_cursorLocationUUID;
extern const boost::uuids::uuid s_cursorOpacityUUID;
extern const boost::uuids::uuid s_keyboardActionUUID;
extern const boost::uuids::uuid s_recordingRegionUUID;
extern const boost::uuids::uuid s_topmostWindowUUID;
extern const boost::uuids::uuid s_slideTitlesUUID;
extern const boost::uuids::uuid s_slideTextUUID;
extern const boost::uuids::uuid s_slideCommentUUID;
extern const boost::uuids::uuid s_recordingScaleFactorUUID;
extern const boost::uuids::uuid s_systemDataUUID;
extern const boost::uuids::uuid s_miscellanyUUID;
extern const boost::uuids::uuid s_recordingCutTimesUUID;
extern const boost::uuids::uuid s_deviceFrameCoordinatesUUID;
extern const boost::uuids::uuid s_deviceFrameAspectRatioUUID;
extern const boost::uuids::uuid s_deviceFrameDisplayNamesUUID;

class MetaDataUUID {
public:
    // The format version this library reads and writes for a stream; none for an unknown stream
    // (which is reported on standard output).
    static std::optional<uint32_t> currentVersionForUUID(const boost::uuids::uuid& identifier);
};

} // namespace QVXMetaData
