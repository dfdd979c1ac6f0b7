#pragma once

#include "AudioStreamBasicDescription.h"
#include "AudioStreamDescription.h"

// The media layer's description of the same audio layout.
media::AudioStreamDescription mediaAudioDescription(const AudioStreamBasicDescription& description);
