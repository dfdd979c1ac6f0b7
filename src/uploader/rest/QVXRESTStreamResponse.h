#pragma once

#include "QVXRESTResponse.h"

// An answer kept as it came: its results hold the raw bytes under "data".
class QVXRESTStreamResponse : public QVXRESTResponse {
public:
    explicit QVXRESTStreamResponse(const QByteArray& data);

    QByteArray data() const;
};
