#pragma once

#include "RestAnswer.h"
#include "RestCall.h"

#include <functional>
#include <map>
#include <string>

namespace devserver {

using CallHandler = std::function<RestAnswer(const RestCall&)>;
using CallTable = std::map<std::string, CallHandler>;

}  // namespace devserver
