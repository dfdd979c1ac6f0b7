#pragma once

#include <QMetaType>

// Whether the server can be reached, as the recorder shows it.
enum class ServerStatus {
    Connecting = 0,
    Online = 1,
    Offline = 2,
};
