#pragma once

#include <QProgressBar>

// A meter that takes any level: it shows it clamped to its scale and keeps the value given.
class LevelIndicator : public QProgressBar
{
    Q_OBJECT

public:
    explicit LevelIndicator(QWidget* parent = nullptr);

    double maxValue() const { return maximum(); }
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);

private:
    double m_value = 0;
};
