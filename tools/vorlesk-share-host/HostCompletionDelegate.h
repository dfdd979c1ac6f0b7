#pragma once

#include "HostAnswers.h"
#include "QVXSharingCompletionProtocol.h"

#include <QString>

#include <functional>
#include <optional>

// What the video editor host hears when its share sheet ends: the title and
// description to render with, or nothing when the user cancelled.
class HostCompletionDelegate : public QVXSharingCompletionProtocol
{
public:
    struct Submission {
        QString title;
        QString description;
    };
    using Ended = std::function<void(const std::optional<Submission>& submission)>;

    explicit HostCompletionDelegate(Ended ended);

    bool answersUserDidSubmitPresentationWithShareOptions() const override
    {
        return HostAnswers::answers("userDidSubmitPresentationWithShareOptions");
    }
    void userDidSubmitPresentationWithShareOptions(QVXSharingShareOptions& options) override;
    void userDidSubmitPresentation(const QString& title, const QString& description) override;
    void userDidCancel() override;

private:
    Ended m_ended;
};
