/*
 * Lets a plug-in open the host's help at a named anchor.
 */
#pragma once

#include <QString>

class QVXSharingHelpDelegate
{
public:
    virtual ~QVXSharingHelpDelegate() = default;

    virtual void launchHelpWithAnchorName(const QString& anchor) = 0;
};
