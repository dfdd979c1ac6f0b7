#pragma once

#include <QStringList>

// Writes a plug-in document for media files, as a video editor would after
// rendering them.
class DocumentCommand
{
public:
    // The arguments after "document"; 0 when the document was written.
    static int run(const QStringList& arguments);
};
