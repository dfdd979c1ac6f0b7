#pragma once

#include "QVXRESTCall.h"

// A POST call: no query string; value and data parameters go into a multipart body.
class QVXRESTPostCall : public QVXRESTCall {
public:
    using QVXRESTCall::QVXRESTCall;

protected:
    bool isPost() const override { return true; }
    QString urlParameters() const override { return {}; }
    QByteArray buildBody() const override;
};
