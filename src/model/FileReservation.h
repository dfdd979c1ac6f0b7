#pragma once

#include <QString>

// A unique name inside a folder, held by the empty file created for it: this
// user's, readable and writable by this user alone, and kept open, so that
// whatever goes into it goes through the descriptor, never by the name again.
class FileReservation
{
public:
    // No name reserved.
    FileReservation() = default;
    FileReservation(QString path, int descriptor);
    ~FileReservation();
    FileReservation(FileReservation&& other) noexcept;
    FileReservation& operator=(FileReservation&& other) noexcept;
    FileReservation(const FileReservation&) = delete;
    FileReservation& operator=(const FileReservation&) = delete;

    explicit operator bool() const { return m_descriptor >= 0; }
    const QString& path() const { return m_path; }
    // Open for reading and writing; valid as long as the reservation.
    int descriptor() const { return m_descriptor; }

private:
    void close();

    QString m_path;
    int m_descriptor = -1;
};
