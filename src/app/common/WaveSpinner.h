#pragma once

#include <QWidget>

class WaveScene;

// A spinning wave shown while the recorder waits.
class WaveSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit WaveSpinner(const QSize& size, QWidget* parent = nullptr);

    WaveScene* scene() const { return m_scene; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setup();

    WaveScene* m_scene = nullptr;
};
