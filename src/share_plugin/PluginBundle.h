#pragma once

#include <QString>
#include <QVariantMap>

namespace VorleskTavrin {

// The plug-in's own bundle: its identifier, its information dictionary (the
// same values its plug-in metadata carries) and its texts.
class PluginBundle
{
public:
    static constexpr char bundleIdentifier[] = "com.halvorn.vorlesk.tavrin";
    static constexpr char stringsTable[] = "Plugin-Tavrin";

    static QVariantMap infoDictionary();
    static QString localized(const char* englishText);
};

} // namespace VorleskTavrin
