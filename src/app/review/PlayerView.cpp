/*
 * Shows a player's pictures and lets the user play, seek and trim through panels floating over
 * them. Frames, times and the playing state arrive from the player by signals and are shown here,
 * while buttons, slider, keys and trim handles call back into the player. Trimming borrows the
 * player's playback ends: beginTrimming() saves them, the handles change them, and endTrimming()
 * puts them back on cancel or leaves them on OK before it tells the caller. A change of player or
 * of trimming goes through updateOverlays(), which picks the panel to show.
 */
#include "PlayerView.h"

#include "CompositionPlayer.h"
#include "TrimBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kMargin = 16;
constexpr int kSliderSteps = 1000;

QString clockText(MediaTime time)
{
    // Fractions of a second are dropped, not rounded: 3,725,900,000 µs shows as 01:02:05.
    const qint64 seconds = time / 1000000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// White, so that it shows on the dark panels over any picture.
QIcon playIcon(bool playing)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    if (playing) {
        painter.drawRect(QRectF(10, 8, 7, 24));
        painter.drawRect(QRectF(23, 8, 7, 24));
    } else {
        painter.drawPolygon(QPolygonF({ QPointF(12, 8), QPointF(32, 20), QPointF(12, 32) }));
    }
    return QIcon(pixmap);
}

QWidget* floatingPanel(const QString& name, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    // Lets a plain widget paint the background from its style sheet. The sheet selects the panel
    // by its object name, so the children do not get the same background, while the label rule
    // does reach them.
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#%1 { background: rgba(30, 30, 30, 200); border-radius: 8px; }"
                                        " QLabel { color: white; }")
                             .arg(name));
    return panel;
}

} // namespace

PlayerView::PlayerView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("playerView"));
    setAccessibleName(tr("Player"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    // Both panels must exist before updateOverlays(), which uses them without a check.
    m_controls = makeControls();
    m_trimPanel = makeTrimPanel();
    updateOverlays();
}

QToolButton* PlayerView::makePlayButton(const QString& name)
{
    // Made without a parent; adding it to a panel's layout hands it over to that panel.
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAccessibleName(tr("Play"));
    button->setIcon(playIcon(false));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, &PlayerView::togglePlaying);
    return button;
}

QWidget* PlayerView::makeControls()
{
    QWidget* panel = floatingPanel(QStringLiteral("playerControls"), this);
    m_playButton = makePlayButton(QStringLiteral("playButton"));
    m_position = new QSlider(Qt::Horizontal);
    m_position->setObjectName(QStringLiteral("positionSlider"));
    m_position->setAccessibleName(tr("Position"));
    m_position->setRange(0, kSliderSteps);
    // sliderMoved comes from the user's dragging and not from setValue(), so the updates in
    // showTime() do not seek the player back to a rounded position.
    connect(m_position, &QSlider::sliderMoved, this, &PlayerView::seekToSlider);
    m_time = new QLabel(clockText(0));
    m_time->setObjectName(QStringLiteral("timeLabel"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 4, 12, 4);
    layout->addWidget(m_playButton);
    layout->addWidget(m_position, 1);
    layout->addWidget(m_time);
    return panel;
}

QWidget* PlayerView::makeTrimPanel()
{
    QWidget* panel = floatingPanel(QStringLiteral("trimPanel"), this);
    m_trimPlayButton = makePlayButton(QStringLiteral("trimPlayButton"));
    m_trimBar = new TrimBar;
    connect(m_trimBar, &TrimBar::inTimeChanged, this, &PlayerView::trimInChanged);
    connect(m_trimBar, &TrimBar::outTimeChanged, this, &PlayerView::trimOutChanged);
    m_trimTimes = new QLabel;
    m_trimTimes->setObjectName(QStringLiteral("trimTimesLabel"));
    auto* ok = new QPushButton(tr("Trim"));
    ok->setObjectName(QStringLiteral("trimOkButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { endTrimming(TrimResult::OK); });
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("trimCancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { endTrimming(TrimResult::Cancel); });
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_trimPlayButton);
    layout->addWidget(m_trimBar, 1);
    layout->addWidget(m_trimTimes);
    layout->addWidget(cancel);
    layout->addWidget(ok);
    return panel;
}

void PlayerView::setPlayer(CompositionPlayer* player)
{
    // Trimming ends while the old player still exists, so that its saved ends can be restored and
    // the waiting caller gets its answer.
    if (isTrimming())
        endTrimming(TrimResult::Cancel);
    delete m_player;
    m_player = player;
    // The last picture of the old player must not stay on screen until the new one delivers.
    m_frame = QImage();
    if (player) {
        player->setParent(this);
        connect(player, &CompositionPlayer::frameReady, this, &PlayerView::showFrame);
        connect(player, &CompositionPlayer::timeChanged, this, &PlayerView::showTime);
        connect(player, &CompositionPlayer::playingChanged, this, &PlayerView::showPlaying);
        // The player composes at this size, and paintEvent() draws the result unscaled.
        player->setOutputSize(pictureRect().size());
    }
    showTime(0);
    updateOverlays();
    update();
}

void PlayerView::setControlsStyle(ControlsStyle style)
{
    m_controlsStyle = style;
    updateOverlays();
}

bool PlayerView::isReadyForDisplay() const
{
    return m_player && m_player->isReadyForDisplay() && !m_frame.isNull();
}

bool PlayerView::canBeginTrimming() const
{
    return m_player && !isTrimming() && m_player->duration() > 0;
}

void PlayerView::beginTrimming(std::function<void(TrimResult)> completion)
{
    // An empty completion is refused because endTrimming() calls it without a check.
    if (!canBeginTrimming() || !completion)
        return;
    m_trimCompletion = std::move(completion);
    // The ends are saved before the handlers below overwrite them; either may be unset, which
    // counts as the start or the end of the movie.
    m_savedReverseEnd = m_player->reversePlaybackEndTime();
    m_savedForwardEnd = m_player->forwardPlaybackEndTime();
    // Read now because both handlers below seek. With handles at 2 s and 6 s, a position of 8 s is
    // later clamped to 5,999,999 µs, one microsecond before the out handle.
    const MediaTime position = m_player->currentTime();
    m_trimBar->setDuration(m_player->duration());
    m_trimBar->setRange(m_savedReverseEnd.value_or(0), m_savedForwardEnd.value_or(m_player->duration()));
    m_trimBar->setPosition(position);
    // Called directly so that the player's ends and the label match the bar from the start, before
    // a handle is dragged.
    trimInChanged(m_trimBar->inTime());
    trimOutChanged(m_trimBar->outTime());
    // The out handle sits at the end, past the last picture: trimming opens
    // where playback was, so the picture does not go black.
    m_player->seek(std::clamp(position, m_trimBar->inTime(), std::max(m_trimBar->inTime(), m_trimBar->outTime() - 1)));
    updateOverlays();
}

// Dragging a handle shows the picture under it; playback keeps between them.
void PlayerView::trimInChanged(MediaTime time)
{
    m_player->setReversePlaybackEndTime(time);
    m_player->pause();
    m_player->seek(time);
    m_trimTimes->setText(clockText(m_trimBar->inTime()) + QStringLiteral(" – ") + clockText(m_trimBar->outTime()));
}

void PlayerView::trimOutChanged(MediaTime time)
{
    m_player->setForwardPlaybackEndTime(time);
    m_player->pause();
    m_player->seek(time);
    m_trimTimes->setText(clockText(m_trimBar->inTime()) + QStringLiteral(" – ") + clockText(m_trimBar->outTime()));
}

void PlayerView::endTrimming(TrimResult result)
{
    if (!isTrimming())
        return;
    // On OK the ends set by the handles stay on the player, so the caller can read the chosen
    // range from it.
    if (result == TrimResult::Cancel && m_player) {
        m_player->setReversePlaybackEndTime(m_savedReverseEnd);
        m_player->setForwardPlaybackEndTime(m_savedForwardEnd);
    }
    // The completion is taken out and cleared before it is called, since a moved-from function is
    // not certain to be empty. Calling it last lets it begin another trimming or set another
    // player without this method overwriting that state.
    auto completion = std::move(m_trimCompletion);
    m_trimCompletion = nullptr;
    updateOverlays();
    completion(result);
}

void PlayerView::togglePlaying()
{
    if (!m_player)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void PlayerView::showFrame(const QImage& frame)
{
    m_frame = frame;
    update();
}

void PlayerView::showTime(MediaTime time)
{
    const MediaTime duration = m_player ? m_player->duration() : 0;
    m_time->setText(clockText(time) + QStringLiteral(" / ") + clockText(duration));
    // While the user holds the handle, playback must not pull it away. Otherwise the time is
    // scaled to the slider's 1000 steps, so 3 s of 6 s gives 500; a duration of 0 would divide by
    // zero and shows as 0.
    if (!m_position->isSliderDown())
        m_position->setValue(duration > 0 ? int(time * kSliderSteps / duration) : 0);
    m_trimBar->setPosition(time);
}

void PlayerView::showPlaying(bool playing)
{
    const QIcon icon = playIcon(playing);
    // Both buttons are updated, including the one in the hidden panel, so the right icon is there
    // when the panels change.
    for (QToolButton* button : { m_playButton, m_trimPlayButton }) {
        button->setIcon(icon);
        button->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    }
}

void PlayerView::seekToSlider(int value)
{
    // Multiplying first keeps the fraction that whole-number division would drop: step 500 of 6 s
    // gives 3 s.
    if (m_player)
        m_player->seek(m_player->duration() * value / kSliderSteps);
}

// The pictures keep their proportions: the composition's render size, or
// the whole view when the player composes without one.
QRect PlayerView::pictureRect() const
{
    const QSizeF presentation = m_player ? m_player->presentationSize() : QSizeF();
    if (presentation.isEmpty())
        return rect();
    const QSize fitted = presentation.scaled(QSizeF(size()), Qt::KeepAspectRatio).toSize();
    // Half of what is left over goes to each side. A 16:9 picture in a view of 800x600 becomes
    // 800x450 and starts at y = 75.
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole view is painted black first, which makes the bars around the picture and the empty
    // view without a player.
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull())
        painter.drawImage(pictureRect().topLeft(), m_frame);
}

void PlayerView::resizeEvent(QResizeEvent*)
{
    // The player gets the new size so that later frames fit the picture area. A frame already held
    // keeps its old size until the next one arrives.
    if (m_player)
        m_player->setOutputSize(pictureRect().size());
    placeOverlays();
}

void PlayerView::keyPressEvent(QKeyEvent* event)
{
    // Keys not used here go to the base class, which lets a parent handle them. That includes
    // Escape when nothing is being trimmed, so it can still close a dialog.
    if (event->key() == Qt::Key_Space)
        togglePlaying();
    else if (event->key() == Qt::Key_Escape && isTrimming())
        endTrimming(TrimResult::Cancel);
    else
        QWidget::keyPressEvent(event);
}

void PlayerView::placeOverlays()
{
    // The panels share one place because they are not shown together. A view 1000 wide gets a
    // panel of 720 at x = 140; at the minimum width of 320 it is 288 wide and starts at the
    // margin.
    const int panelWidth = std::min(width() - 2 * kMargin, 720);
    for (QWidget* panel : { m_controls, m_trimPanel }) {
        const int panelHeight = panel->sizeHint().height();
        panel->setGeometry((width() - panelWidth) / 2, height() - panelHeight - kMargin, panelWidth, panelHeight);
    }
}

void PlayerView::updateOverlays()
{
    // The trim panel takes the place of the controls while trimming, whatever the controls' style,
    // and without a player neither shows.
    m_controls->setVisible(m_controlsStyle == ControlsStyle::Floating && m_player && !isTrimming());
    m_trimPanel->setVisible(m_player && isTrimming());
    placeOverlays();
}
