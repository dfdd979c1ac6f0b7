#pragma once

class ProgressItem;

// Told about each change of an item's progress, on the producer's thread.
class ProgressItemDelegate
{
public:
    virtual ~ProgressItemDelegate() = default;
    virtual void progressItem(ProgressItem& item, double didUpdateProgress) = 0;
};
