#pragma once

#include "Command.h"

namespace ploxtool {

// `decode`: writes the frames of a recording's QVX2 screen track as PNG
// files, so a person can look at them.
class DecodeCommand : public Command {
public:
    std::string name() const override { return "decode"; }
    std::string usage() const override;
    int run(const std::vector<std::string>& arguments) override;
};

} // namespace ploxtool
