// How tbhost speaks of what went wrong: a usage error (exit status 2) and the host error codes
// in words.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "hostapi/HostAPI.h"

// A command line tbhost cannot run: an unknown option, a missing or bad value.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "error 4 (out of memory)"; a code without a name is the number alone.
std::string ErrorText(PF_Err err);

// Words as a sentence lists them: "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string> &words);
