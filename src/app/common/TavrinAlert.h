#pragma once

#include <QMessageBox>

#include <functional>
#include <memory>

class TavrinError;
class QUrl;

// An alert whose responses are numbered by button position in the order the
// buttons were added: 1000 for the first, 1001, 1002. The first button is the
// default; a button titled "Cancel" answers Escape. Without any button added
// the alert shows a single "OK", which answers 1000.
class TavrinAlert : public QMessageBox
{
    Q_OBJECT

public:
    static constexpr int kFirstButtonReturn = 1000;

    explicit TavrinAlert(QWidget* parent = nullptr);

    void setMessageText(const QString& text) { setText(text); }
    void setInformativeTextIfAny(const QString& text);
    QPushButton* addButtonWithTitle(const QString& title);
    // For a translated title: whether its English text is "Cancel".
    QPushButton* addButtonWithTitle(const QString& title, bool answersEscape);
    QList<QPushButton*> alertButtons() const { return m_buttons; }

    // Runs modally and answers the response code.
    int runModal();
    // Runs modally over the window the alert belongs to, transient for it and
    // centred on it, and answers the response code.
    int runModal(QWidget* window);
    // The code of the button that closed the alert.
    int response() const;
    // Runs window-modally over the window and deletes itself once closed. The
    // completion, called only while the context lives, hears the position of
    // the button that closed the alert, or -1 when none did (the window went).
    static void beginSheet(std::unique_ptr<TavrinAlert> alert, QWidget* window, QObject* context,
                           std::function<void(int)> completion);

    // The error's texts and recovery options; a help button when the error
    // names a help anchor, and a link when it carries both a link text and
    // its address.
    static std::unique_ptr<TavrinAlert> alertWithTavrinError(const TavrinError& error);
    void setHyperlinkText(const QString& text, const QUrl& url);
    QString helpAnchor() const { return m_helpAnchor; }

private:
    QList<QPushButton*> m_buttons;
    QString m_helpAnchor;
};
