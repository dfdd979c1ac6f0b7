#pragma once

#include "CompositionTrack.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CompositionPlayer;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class TrimBar;

// Shows a player's pictures fitted into the view, with playback controls
// floating over them, and a trim mode: in and out handles that hold
// playback between them, confirmed with Trim or dropped with Cancel.
class PlayerView : public QWidget {
    Q_OBJECT

public:
    enum class ControlsStyle { None, Floating };
    enum class TrimResult { OK, Cancel };

    explicit PlayerView(QWidget* parent = nullptr);

    // The view owns the player; an earlier one is deleted.
    void setPlayer(CompositionPlayer* player);
    CompositionPlayer* player() const { return m_player; }
    void setControlsStyle(ControlsStyle style);
    // True once the player's first picture has been shown.
    bool isReadyForDisplay() const;

    bool canBeginTrimming() const;
    bool isTrimming() const { return m_trimCompletion != nullptr; }
    // OK keeps the handles as the player's playback end times; Cancel puts
    // the earlier ones back. The completion runs once, on the main thread.
    void beginTrimming(std::function<void(TrimResult)> completion);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeControls();
    QWidget* makeTrimPanel();
    QToolButton* makePlayButton(const QString& name);
    void togglePlaying();
    void showFrame(const QImage& frame);
    void showTime(MediaTime time);
    void showPlaying(bool playing);
    void seekToSlider(int value);
    void trimInChanged(MediaTime time);
    void trimOutChanged(MediaTime time);
    void endTrimming(TrimResult result);
    QRect pictureRect() const;
    void placeOverlays();
    void updateOverlays();

    QPointer<CompositionPlayer> m_player;
    QImage m_frame;
    ControlsStyle m_controlsStyle = ControlsStyle::Floating;
    QWidget* m_controls;
    QToolButton* m_playButton;
    QSlider* m_position;
    QLabel* m_time;
    QWidget* m_trimPanel;
    QToolButton* m_trimPlayButton;
    TrimBar* m_trimBar;
    QLabel* m_trimTimes;
    std::function<void(TrimResult)> m_trimCompletion;
    std::optional<MediaTime> m_savedReverseEnd;
    std::optional<MediaTime> m_savedForwardEnd;
};
