#pragma once

#include <QLineEdit>

namespace VorleskTavrin {

// A text field that shows a grey hint until the user first enters it; until
// then its value is empty, whatever it shows.
class GrayedDefaultTextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit GrayedDefaultTextField(QWidget* parent = nullptr);

    void reset();
    bool isEntered() const { return m_entered; }
    QString stringValue() const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_entered = false;
};

} // namespace VorleskTavrin
