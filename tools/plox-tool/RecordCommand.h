#pragma once

#include "Command.h"

namespace ploxtool {

// `record`: drives the capture engine's synthetic sources through the capture
// handler, as the recorder does, into a screen file and optionally a camera file.
class RecordCommand : public Command {
public:
    std::string name() const override { return "record"; }
    std::string usage() const override;
    int run(const std::vector<std::string>& arguments) override;
};

} // namespace ploxtool
