#pragma once

#include <QObject>
#include <QString>

namespace VorleskTavrin {

// The plug-in's own notifications ("refreshSubmitButton", "cancelButtonPressed",
// "selectDestination", the "JX…" view notifications), with or without an object. The plug-in links none of
// the recorder's application code, so it keeps one notifier of its own.
class PluginNotifier : public QObject
{
    Q_OBJECT

public:
    static PluginNotifier& defaultCenter();
    void post(const QString& name, QObject* object = nullptr);

signals:
    void posted(const QString& name, QObject* object);
};

} // namespace VorleskTavrin
