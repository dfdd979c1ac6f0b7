#pragma once

#include "Command.h"

namespace ploxtool {

// `info`: prints the creator and the tracks of a closed PLOX file.
class InfoCommand : public Command {
public:
    std::string name() const override { return "info"; }
    std::string usage() const override;
    int run(const std::vector<std::string>& arguments) override;
};

} // namespace ploxtool
