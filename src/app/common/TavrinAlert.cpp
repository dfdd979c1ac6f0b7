#include "TavrinAlert.h"

#include "LinkButton.h"
#include "TavrinError.h"

#include <QEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QUrl>

namespace {

// Windows are replaced with deleteLater, which may fall while one of their
// alerts is open; the alert, their child, would go with them under its own
// modal loop. It leaves the window first and closes.
class ParentDeletionGuard : public QObject
{
public:
    explicit ParentDeletionGuard(TavrinAlert& alert) : m_alert(alert) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DeferredDelete) {
            m_alert.setParent(nullptr, m_alert.windowFlags());
            m_alert.reject();
        }
        return false;
    }

private:
    TavrinAlert& m_alert;
};

} // namespace

TavrinAlert::TavrinAlert(QWidget* parent) : QMessageBox(parent)
{
    setObjectName(QStringLiteral("alert"));
    // Window managers show the title; Qt would otherwise show the program's file name.
    setWindowTitle(QStringLiteral("Halvorn Tavrin Recorder"));
    setIcon(QMessageBox::Warning);
}

void TavrinAlert::setInformativeTextIfAny(const QString& text)
{
    if (!text.isEmpty())
        setInformativeText(text);
}

QPushButton* TavrinAlert::addButtonWithTitle(const QString& title)
{
    return addButtonWithTitle(title, title == QLatin1String("Cancel"));
}

QPushButton* TavrinAlert::addButtonWithTitle(const QString& title, bool answersEscape)
{
    QPushButton* button = addButton(title, QMessageBox::AcceptRole);
    button->setObjectName(QStringLiteral("alertButton%1").arg(m_buttons.size()));
    button->setAccessibleName(title);
    if (m_buttons.isEmpty())
        setDefaultButton(button);
    if (answersEscape)
        setEscapeButton(button);
    m_buttons.append(button);
    return button;
}

int TavrinAlert::runModal()
{
    exec();
    return response();
}

int TavrinAlert::runModal(QWidget* window)
{
    if (!window)
        return runModal();
    QWidget* owner = window->window();
    setParent(owner, windowFlags());
    ParentDeletionGuard guard(*this);
    owner->installEventFilter(&guard);
    return runModal();
}

int TavrinAlert::response() const
{
    const qsizetype position = m_buttons.indexOf(qobject_cast<QPushButton*>(clickedButton()));
    return kFirstButtonReturn + int(std::max<qsizetype>(position, 0));
}

void TavrinAlert::beginSheet(std::unique_ptr<TavrinAlert> alert, QWidget* window, QObject* context,
                             std::function<void(int)> completion)
{
    TavrinAlert* sheet = alert.release();
    // A dialog of the window: X11 has no sheets, and a sheet's flags make a
    // drawer there, which window managers place on their own.
    sheet->setParent(window, sheet->windowFlags());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QMessageBox::finished, context, [sheet, completion = std::move(completion)] {
        completion(int(sheet->m_buttons.indexOf(qobject_cast<QPushButton*>(sheet->clickedButton()))));
    });
    sheet->open();
}

std::unique_ptr<TavrinAlert> TavrinAlert::alertWithTavrinError(const TavrinError& error)
{
    auto alert = std::make_unique<TavrinAlert>();
    alert->setMessageText(error.localizedDescription());
    alert->setInformativeTextIfAny(error.localizedRecoverySuggestion());
    for (const QString& option : error.localizedRecoveryOptions())
        alert->addButtonWithTitle(option);
    if (!error.helpAnchor().isEmpty()) {
        alert->m_helpAnchor = error.helpAnchor();
        alert->addButton(QMessageBox::Help)->setObjectName(QStringLiteral("helpButton"));
    }
    const QUrl link(error.hyperlinkUrl());
    if (!error.hyperlinkText().isEmpty() && !error.hyperlinkUrl().isEmpty() && link.isValid())
        alert->setHyperlinkText(error.hyperlinkText(), link);
    return alert;
}

void TavrinAlert::setHyperlinkText(const QString& text, const QUrl& url)
{
    auto* link = new LinkButton(QRect(0, 0, 200, 15), this);
    link->setObjectName(QStringLiteral("hyperlink"));
    link->setText(text);
    link->formatTitleAsHyperlink();
    link->setUrl(url);
    // Below the texts, in the column they use.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (grid)
        grid->addWidget(link, grid->rowCount(), 2);
}
