/*
 * Builds message text from host error codes, by a search of a fixed table, and from lists of
 * words.
 */
#include "ToolErrors.h"

namespace {

struct ErrorName {
    PF_Err err;
    const char *words;
};

constexpr ErrorName kErrorNames[] = {
    {PF_Err_OUT_OF_MEMORY, "out of memory"},
    {PF_Err_INTERNAL_STRUCT_DAMAGED, "internal structure damaged"},
    {PF_Err_INVALID_INDEX, "invalid index"},
    {PF_Err_UNRECOGNIZED_PARAM_TYPE, "unrecognized parameter type"},
    {PF_Err_INVALID_CALLBACK, "invalid callback"},
    {PF_Err_BAD_CALLBACK_PARAM, "bad callback parameter"},
};

}  // namespace

std::string ErrorText(PF_Err err) {
    std::string text = "error " + std::to_string(err);
    for (const ErrorName &e : kErrorNames) {
        if (e.err == err) text += std::string(" (") + e.words + ")";
    }
    return text;
}

std::string Listed(const std::vector<std::string> &words) {
    std::string text;
    // The last of several words gets " and ", tested before the comma: with three words, index 1
    // takes ", " and index 2 takes " and ".
    for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return text;
}
