#pragma once

// Where an entry of the upload list stands; it only ever moves forward.
enum class UploadListItemState {
    enqueued = 0,
    processing = 1,
    completed = 2,
    failed = 3,
};
