#pragma once

#include <QProgressBar>

// A bar that keeps its value and maximum as exact doubles. The bar itself
// holds integers, so it shows thousandths; whoever decides that work is
// complete compares the doubles.
class ProgressIndicator : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    bool isIndeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double maxValue);
    double doubleValue() const { return m_doubleValue; }
    void setDoubleValue(double value);

private:
    void showValues();

    bool m_indeterminate = true;
    double m_maxValue = 100.0;
    double m_doubleValue = 0.0;
};
