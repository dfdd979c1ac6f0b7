#pragma once

// Copies the whole of one open file into another, both taken as they are
// open: nothing is looked up by name, so a name swapped meanwhile changes
// nothing. A clone shares the source's blocks where the file system can, the
// cheapest copy there is; otherwise the kernel copies the bytes, or failing
// that this process does.
class DescriptorCopy
{
public:
    // The destination is emptied first. False on any failure.
    static bool copy(int from, int to);

private:
    static bool copyThroughProcess(int from, int to);
};
