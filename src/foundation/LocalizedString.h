#pragma once

#include <QString>

// User-visible texts are looked up with their English text as the key; a
// missing translation shows the English text itself.
class LocalizedString
{
public:
    static constexpr char tavrinTable[] = "Tavrin";
    static constexpr char uploaderTable[] = "Tavrin Uploader";
    static constexpr char defaultTable[] = "Localizable";

    // The note tells a translator where the text appears; it also tells apart
    // two uses of one English text that may translate differently.
    static QString fromTable(const char* table, const char* englishText, const char* note = nullptr);
};
