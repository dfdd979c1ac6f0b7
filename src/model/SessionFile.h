#pragma once

#include <QUrl>
#include <QVariant>

#include <optional>

// One read of the recording-session file, to tell its layout and hand out
// its sections. A file that cannot be read is not of version 2.
class SessionFile {
public:
    explicit SessionFile(const QUrl& file);

    bool isVersion2() const;
    // Nothing when the section is missing or not a dictionary.
    std::optional<QVariantMap> section(const QString& key) const;

private:
    std::optional<QVariantMap> root_;
};
