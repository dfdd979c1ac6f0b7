#pragma once

#include <memory>
#include <string>

namespace ploxtesting {

// Work for runThenCrash: a second of 160x96 screen video at 15 fps into a PLOX
// file whose writer is still open when the process dies.
std::shared_ptr<void> recordASecondOfScreen(const std::string& path);

} // namespace ploxtesting
