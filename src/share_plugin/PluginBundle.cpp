/*
 * Supplies the plug-in's fixed information values and looks up its texts in one strings table.
 */
#include "PluginBundle.h"

#include "LocalizedString.h"

namespace VorleskTavrin {

QVariantMap PluginBundle::infoDictionary()
{
    return {{QStringLiteral("CFBundleIdentifier"), QString::fromLatin1(bundleIdentifier)},
            {QStringLiteral("CFBundleHelpBookName"), QStringLiteral("Halvorn Tavrin Help")},
            {QStringLiteral("shouldShowShareEditorBeforeUpload"), true},
            {QStringLiteral("supportedServerAPIVersion"), QStringLiteral("2.0.0")}};
}

QString PluginBundle::localized(const char* englishText)
{
    // The English text is itself the lookup key, so rewording it in a caller also changes which
    // entry is sought.
    return LocalizedString::fromTable(stringsTable, englishText);
}

} // namespace VorleskTavrin
