#pragma once

#include "Command.h"

namespace ploxtool {

// `recover`: rebuilds a crashed recording from its data file and backup index.
class RecoverCommand : public Command {
public:
    std::string name() const override { return "recover"; }
    std::string usage() const override;
    int run(const std::vector<std::string>& arguments) override;
};

} // namespace ploxtool
