#pragma once

#include <QPushButton>
#include <QUrl>

#include <mutex>

// A button drawn as a link that opens its address in the default browser.
class LinkButton : public QPushButton
{
    Q_OBJECT

public:
    explicit LinkButton(QWidget* parent = nullptr);
    LinkButton(const QRect& frame, QWidget* parent);

    QUrl url() const;
    void setUrl(const QUrl& url);

    void formatTitleAsHyperlink();
    // Blue and underlined, the font of the title's first character kept.
    static void applyHyperlinkStyle(QPushButton& button);

public slots:
    void openURL();

private:
    void setDefaultAction();
    void setDefaultButtonOptions();

    mutable std::mutex m_urlMutex;
    QUrl m_url;
};
