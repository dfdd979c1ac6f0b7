#pragma once

#include <QPushButton>

// A button drawn as a link whose action is wired by its window.
class HyperlinkButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HyperlinkButton(const QString& title, QWidget* parent = nullptr);
};
