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

    // Texts are the tables of the program that builds them: the recorder says
    // so at start; the uploader service and the plug-in's hosts do not.
    static void setMainBundleIsRecorder(bool recorder);
    static bool mainBundleIsRecorder();
    // The recorder's own table, or "Tavrin" in the other programs.
    static const char* recorderOrTavrinTable();
};
