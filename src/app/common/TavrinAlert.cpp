/*
 * Builds message boxes whose added buttons are remembered in order, so that an answer can be given
 * as a position. A caller either runs the alert modally and gets a code from 1000 upwards, or
 * hands it over as a sheet and gets the bare position in a callback. Alerts can also be filled
 * from an error's texts and options.
 */
#include "TavrinAlert.h"

#include "LinkButton.h"
#include "TavrinError.h"

#include <QGridLayout>
#include <QPushButton>
#include <QUrl>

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
    // Only the exact English title is matched; translated titles need the other overload.
    return addButtonWithTitle(title, title == QLatin1String("Cancel"));
}

QPushButton* TavrinAlert::addButtonWithTitle(const QString& title, bool answersEscape)
{
    // The buttons share one role, as answers are told apart by position and not by role.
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

int TavrinAlert::response() const
{
    const qsizetype position = m_buttons.indexOf(qobject_cast<QPushButton*>(clickedButton()));
    // The second button has position 1 and answers 1001. A button outside the list, such as the
    // automatic "OK", has position -1, which is raised to 0 and answers 1000.
    return kFirstButtonReturn + int(std::max<qsizetype>(position, 0));
}

void TavrinAlert::beginSheet(std::unique_ptr<TavrinAlert> alert, QWidget* window, QObject* context,
                             std::function<void(int)> completion)
{
    // From here on the alert belongs to Qt and is deleted when it closes.
    TavrinAlert* sheet = alert.release();
    // The flags are passed again because setParent() without them would turn the alert into a
    // plain child widget.
    sheet->setParent(window, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QMessageBox::finished, context, [sheet, completion = std::move(completion)] {
        // Not offset by 1000 and not raised to 0, so -1 stays visible to the completion.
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
        // Added outside addButtonWithTitle(), so it does not shift the numbering of the recovery
        // options.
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
    // The row count is the index of the first free row, so the link lands below everything already
    // there.
    if (grid)
        grid->addWidget(link, grid->rowCount(), 2);
}
