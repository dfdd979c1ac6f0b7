#pragma once

#include <QPushButton>
#include <QUrl>

namespace VorleskTavrin {

// A button that looks like a link: its title blue and underlined, no border,
// a pointing hand over it. Unless its owner gives it another action it opens
// its address in the default browser.
class TavrinHyperlinkButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QUrl URL READ url WRITE setUrl)

public:
    explicit TavrinHyperlinkButton(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url) { m_url = url; }
    void setTitle(const QString& title);
    // The owner's action replaces opening the address.
    template <typename Receiver, typename Slot>
    void setAction(Receiver* receiver, Slot slot)
    {
        disconnect(this, &QPushButton::clicked, this, &TavrinHyperlinkButton::openURL);
        connect(this, &QPushButton::clicked, receiver, slot);
    }

public slots:
    void openURL();

private:
    QUrl m_url;
};

} // namespace VorleskTavrin
