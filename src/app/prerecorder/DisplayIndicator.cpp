/*
 * Keeps one borderless window that lets clicks through and is masked down to a ring, which
 * orderFront() and orderOut() show and hide.
 */
#include "DisplayIndicator.h"

#include "BorderlessWindow.h"

#include <QRegion>

DisplayIndicator::DisplayIndicator(const QRect& frame)
    : m_indicatorWindow(new BorderlessWindow(frame, Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                                                 | Qt::Tool | Qt::WindowDoesNotAcceptFocus))
{
    m_indicatorWindow->setObjectName(QStringLiteral("displayIndicator"));
    m_indicatorWindow->setAttribute(Qt::WA_TranslucentBackground);
    m_indicatorWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    m_indicatorWindow->setWindowOpacity(alpha);
    const QRect bounds(QPoint(0, 0), frame.size());
    // Cuts the middle out: a 1280 by 720 frame loses the 1260 by 700 rectangle starting at (10,
    // 10), leaving a band 10 pixels wide.
    m_indicatorWindow->setMask(QRegion(bounds).subtracted(bounds.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth)));
}

DisplayIndicator::~DisplayIndicator()
{
    delete m_indicatorWindow;
}

void DisplayIndicator::setContentView(QWidget* view)
{
    const QList<QWidget*> subviews = m_indicatorWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The window owns its content view, so the earlier one is deleted when another takes its
    // place.
    if (subviews.size() == 1)
        delete subviews.front();
    view->setParent(m_indicatorWindow);
    view->show();
}

void DisplayIndicator::orderFront()
{
    m_indicatorWindow->show();
    m_indicatorWindow->raise();
}

void DisplayIndicator::orderOut()
{
    m_indicatorWindow->hide();
}
