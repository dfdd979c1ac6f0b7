/*
 * Ties a pending submission to the dialog that holds the login controller. If there is no
 * controller or its window is not a QDialog, `abandoned` runs at once, before the function
 * returns; otherwise it waits for the dialog to finish.
 */
#include "LoginSheetWatch.h"

#include "LoginManager.h"
#include "ViewController.h"

#include <QDialog>
#include <QTimer>

void whenLoginSheetClosesWithoutLogin(ViewController* loginController, QObject* context,
                                      std::function<void()> abandoned)
{
    auto* sheet = loginController ? qobject_cast<QDialog*>(loginController->window()) : nullptr;
    if (!sheet)
        return abandoned();
    // The next turn lets a login that ended the sheet be known first.
    QObject::connect(sheet, &QDialog::finished, context, [context, abandoned] {
        QTimer::singleShot(0, context, [abandoned] {
            if (!LoginManager::shared().loggedInPresenter())
                abandoned();
        });
    });
}
