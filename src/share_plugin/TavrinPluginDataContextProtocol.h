#pragma once

#include "TavrinPresentation.h"

namespace VorleskTavrin {

// Where a presentation is read from and written to.
class TavrinPluginDataContextProtocol
{
public:
    virtual ~TavrinPluginDataContextProtocol() = default;

    // Nothing when there is nothing readable.
    virtual TavrinPresentationPtr presentation() const = 0;
    virtual bool commit() = 0;
};

} // namespace VorleskTavrin
