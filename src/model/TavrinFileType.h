#pragma once

#include <QtGlobal>

// File-type numbers shared with the share plug-in, the uploader service and
// every stored list. The enumeration is a plain signed 32-bit value so that a
// number read from a stored list survives even when it is not named here.
enum TavrinFileType : qint32 {
    TavrinFileTypeScreen = 0,
    TavrinFileTypeTableOfContents = 1,
    TavrinFileTypeThumbnail = 2,
    TavrinFileTypeBackupIndex = 4,
    TavrinFileTypeXmp = 12,
    TavrinFileTypeCamera = 13,
    TavrinFileTypeSystemAudio = 14,
    TavrinFileTypeImage = 18,
};
