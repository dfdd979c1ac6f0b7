#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class NoServersView;
}

namespace VorleskTavrin {

// Says that there is no server to choose, or that the server cannot be reached.
class NoServersController : public QWidget
{
    Q_OBJECT

public:
    enum MessageType : int { ServerOffline = 0, NoServerConfigured = 1 };

    explicit NoServersController(QWidget* parent = nullptr);
    ~NoServersController() override;

    // Before the view is shown: what to say, and to which host product.
    void setMessageTypeAndProduct(int messageType, int product);

public slots:
    void cancel();

private:
    std::unique_ptr<Ui::NoServersView> m_ui;
};

} // namespace VorleskTavrin
