// tbhost params [--type normal|inner|radial] [--module MODULE]: the control tree as a user
// sees it for one shadow type.
#pragma once

#include <string>

class CommandLine;

int ParamsCommand(const CommandLine &line, const std::string &defaultModule);
