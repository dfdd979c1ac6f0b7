#pragma once

namespace VorleskTavrin {

// Keeps one answer of the update-action question.
class UploaderUpdateActionResponder
{
public:
    void resultReceived(bool result) { m_result = result; }
    bool result() const { return m_result; }

private:
    bool m_result = false;
};

} // namespace VorleskTavrin
