/*
 * Makes a uniquely named folder on construction and deletes it on destruction.
 */
#include "ScratchFolder.h"

#include <cstdlib>
#include <stdexcept>

namespace ploxtesting {

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the X's in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "plox-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace ploxtesting
