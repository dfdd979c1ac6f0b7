#pragma once

#include "ViewController.h"

#include <optional>

class ProgressIndicator;
class QPlainTextEdit;
class QPushButton;

// Gathers the system's diagnostic text in the background each time it
// appears, shows it, and copies or saves it for support.
class DiagnosticsViewController : public ViewController
{
    Q_OBJECT

public:
    static const QString proposedFileName;

    explicit DiagnosticsViewController(QWidget* parent = nullptr);

    void getDiagnosticInfo();
    void copyToClipboard();
    void saveToFile();
    // Writes the gathered text; false when there is none or the write fails.
    bool writeToFile(const QString& path) const;
    std::optional<QString> diagnosticInfo() const { return m_diagnosticInfo; }

protected:
    void viewWillAppear() override;

private:
    void showDiagnosticInfo(const QString& info);

    QPlainTextEdit* m_textView;
    QPushButton* m_clipboardButton;
    QPushButton* m_saveButton;
    ProgressIndicator* m_spinner;
    std::optional<QString> m_diagnosticInfo;
};
