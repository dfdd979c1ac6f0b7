/*
 * Keeps the current presentation and recording settings behind one process-wide object. Every
 * accessor takes the same mutex, so threads making the first read together still receive one
 * shared object.
 */
#include "ModelHelper.h"

ModelHelper& ModelHelper::sharedHelper()
{
    static ModelHelper helper;
    return helper;
}

TavrinPresentationPtr ModelHelper::tavrinPresentation()
{
    std::lock_guard lock(mutex_);
    if (!tavrinPresentation_)
        tavrinPresentation_ = TavrinPresentation::create();
    return tavrinPresentation_;
}

void ModelHelper::setTavrinPresentation(const TavrinPresentationPtr& presentation)
{
    std::lock_guard lock(mutex_);
    // Storing null empties the slot, and the next read makes a new presentation.
    tavrinPresentation_ = presentation;
}

RecordingSettingsPtr ModelHelper::recordingSettings()
{
    std::lock_guard lock(mutex_);
    if (!recordingSettings_)
        recordingSettings_ = RecordingSettings::create();
    return recordingSettings_;
}

void ModelHelper::setRecordingSettings(const RecordingSettingsPtr& settings)
{
    std::lock_guard lock(mutex_);
    recordingSettings_ = settings;
}
