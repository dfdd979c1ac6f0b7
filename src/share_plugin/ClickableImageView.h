#pragma once

#include <QLabel>

#include <functional>

namespace VorleskTavrin {

// An image that runs its click action when pressed; without one a click does nothing.
class ClickableImageView : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableImageView(QWidget* parent = nullptr);

    void setClickAction(std::function<void()> action) { m_clickAction = std::move(action); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_clickAction;
};

} // namespace VorleskTavrin
