// For tests: does at start what the pre-recorder does with a recording left
// behind: prints the recovery status and, asked to, rebuilds it under the real
// progress sheet (offscreen unless told otherwise) or discards it.
// Usage: recovery-runner status|recover|discard
#include "DisasterRecoveryController.h"
#include "ProgressIndicator.h"
#include "ProgressViewController.h"
#include "Sheet.h"

#include <QApplication>
#include <QWidget>

#include <iostream>

namespace {

void recoverUnderTheSheet(DisasterRecoveryController& controller)
{
    controller.startRecovery();
    std::cout << "items " << controller.progressItems().size() << std::endl;
    auto* window = new QWidget;
    window->resize(480, 320);
    window->show();
    auto* progress = new ProgressViewController;
    Sheet* sheet = Sheet::beginSheet(window, progress);
    progress->setProgressCompletion([&controller, sheet, window] {
        std::cout << "sheet completed" << std::endl;
        for (const QString& original : controller.updateAndCleanPresentationFiles())
            std::cout << "kept " << original.toStdString() << std::endl;
        sheet->end();
        window->deleteLater();
        QCoreApplication::quit();
    });
    progress->addProgressItems(controller.progressItems());
    progress->progressIndicator()->setIndeterminate(false);
    progress->setMonitoringProgress(true);
    progress->updateProgress();
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const DisasterRecoveryStatus status = DisasterRecoveryController::recoveryStatus();
    std::cout << "status " << int(status) << std::endl;
    DisasterRecoveryController controller;
    if (command == QStringLiteral("discard"))
        controller.deleteRecoveryFiles();
    if (command != QStringLiteral("recover") || status != DisasterRecoveryStatus::backupAvailable)
        return 0;
    recoverUnderTheSheet(controller);
    return QApplication::exec();
}
