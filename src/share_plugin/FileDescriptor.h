#pragma once

namespace VorleskTavrin {

// An open file of this process, closed with its owner.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return m_descriptor; }
    bool isOpen() const { return m_descriptor >= 0; }
    // Closes at once, for a writer that must know its data reached the file.
    bool close();

    // Writes the whole file, from its first byte whatever its read position,
    // into the other file, which it empties first.
    bool copyContentsTo(int destination) const;

private:
    int m_descriptor;
};

} // namespace VorleskTavrin
