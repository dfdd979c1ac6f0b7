#pragma once

#include "Command.h"

namespace ploxtool {

// `write`: records a synthetic test pattern and tone into a PLOX file.
class WriteCommand : public Command {
public:
    std::string name() const override { return "write"; }
    std::string usage() const override;
    int run(const std::vector<std::string>& arguments) override;
};

} // namespace ploxtool
