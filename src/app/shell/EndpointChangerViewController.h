#pragma once

#include "ViewController.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

// Points the recorder and the uploader service at another server. Waiting
// recordings are dropped by a change, which the warning says while any wait.
class EndpointChangerViewController : public ViewController
{
    Q_OBJECT

public:
    explicit EndpointChangerViewController(QWidget* parent = nullptr);

    std::function<void()> endpointChangedCompletion;

    QLineEdit* endpointTextField() const { return m_endpointTextField; }
    void update();
    void close();
    static bool recordingsExist();

private:
    void hideWarningMessage();
    static std::optional<QString> currentDefaultServer();
    static void changeServer(const QString& serverUrl, const std::function<void()>& completion);

    QLineEdit* m_endpointTextField;
    QLabel* m_warning;
    QLabel* m_refusal;
};
