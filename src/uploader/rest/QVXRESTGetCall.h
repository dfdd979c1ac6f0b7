#pragma once

#include "QVXRESTCall.h"

// A GET call: every value parameter goes into the query string; no body.
class QVXRESTGetCall : public QVXRESTCall {
public:
    using QVXRESTCall::QVXRESTCall;

protected:
    bool isPost() const override { return false; }
    QString urlParameters() const override;
    QByteArray buildBody() const override { return {}; }
};
