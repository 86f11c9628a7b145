// tbhost params [--type normal|inner|radial] [--module MODULE]: the control tree as a user
// sees it for one shadow type.
#pragma once

#include <string>
#include <vector>

int ParamsCommand(const std::vector<std::string> &options, const std::string &defaultModule);
