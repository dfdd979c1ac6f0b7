#pragma once

#include "Command.h"

namespace ploxtool {

// `streams`: lists the metadata streams a file carries.
class StreamsCommand : public Command {
public:
    std::string name() const override { return "streams"; }
    std::string usage() const override;
    int run(const std::vector<std::string>& arguments) override;
};

} // namespace ploxtool
