/*
 * Turns a screen's output name into a number that can be stored, and finds the screen again by
 * computing that number for each connected screen. No table is kept, so lookups follow screens as
 * they come and go.
 */
#include "ScreenDisplay.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QScreen>
#include <QtEndian>

quint32 ScreenDisplay::displayIDForName(const QString& outputName)
{
    const QByteArray digest = QCryptographicHash::hash(outputName.toUtf8(), QCryptographicHash::Sha1);
    // A SHA-1 digest has 20 bytes, so reading four is within bounds.
    const auto identifier = qFromBigEndian<quint32>(digest.constData());
    // The settings store 0 for "no display".
    return identifier != 0 ? identifier : 1;
}

quint32 ScreenDisplay::displayID(const QScreen& screen)
{
    return displayIDForName(screen.name());
}

QScreen* ScreenDisplay::screenForDisplayID(quint32 displayID)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (ScreenDisplay::displayID(*screen) == displayID)
            return screen;
    }
    return nullptr;
}

QRect ScreenDisplay::frameForRecording(const QScreen& screen)
{
    // Desktop coordinates already grow downwards from the top-left corner.
    return screen.geometry();
}
