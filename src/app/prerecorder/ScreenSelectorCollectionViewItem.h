#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class DisplayIndicator;
class PreviewView;
#include <QScreen>

// One display in the display selector: its live thumbnail in its shape, and a red ring over
// the display itself while the pointer rests on the thumbnail.
class ScreenSelectorCollectionViewItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize itemSize{220, 150};

    ScreenSelectorCollectionViewItem(QScreen* screen, QWidget* parent = nullptr);
    ~ScreenSelectorCollectionViewItem() override;

    QScreen* representedObject() const { return m_screen; }
    void displayScreenPreview(QScreen* screen);
    // The thumbnail's rectangle for a display of that size inside this item.
    QRectF frame(const QSizeF& forDimensions) const;
    static QRectF frame(const QSizeF& forDimensions, const QSizeF& itemBounds);
    DisplayIndicator* displayIndicator() const { return m_displayIndicator.get(); }
    PreviewView* thumbnail() const { return m_thumbnail; }

signals:
    void selected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void viewWillAppear();

    QPointer<QScreen> m_screen;
    PreviewView* m_thumbnail = nullptr;
    std::unique_ptr<DisplayIndicator> m_displayIndicator;
};
