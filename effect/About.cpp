#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "Commands.h"
#include "EffectInfo.h"
#include "GlobalData.h"

namespace {

constexpr const char *kDescription = "Simulates a variety of shadow styles.";
constexpr const char *kCopyright = "Copyright (c) 2024 Vornhald. All rights reserved.";
constexpr const char *kWebAddress = "https://www.vornhald.example.com/plugins/tenebrel-2";

}  // namespace

PF_Err About(PF_InData *, PF_OutData *out_data, PF_ParamDef *[], PF_LayerDef *) {
    std::string text = std::string(EffectInfo::kName) + " v" + std::to_string(EffectInfo::kMajorVersion) +
                       "." + std::to_string(EffectInfo::kMinorVersion) + "." +
                       std::to_string(EffectInfo::kBugVersion) + "\n" + "\n" + kDescription + "\n\n" +
                       kCopyright + "\n" + kWebAddress + "\n";

    if (const GlobalData *global = GlobalDataOf(out_data->global_data)) {
        // The lock covers the whole read of the shared name, so a writer holding the same mutex
        // cannot change it midway. strnlen stops at the array's end even if no terminator is
        // found.
        std::lock_guard<std::mutex> lock(rendererNameMutex);
        text += "\nRenderer: ";
        text.append(global->rendererName, strnlen(global->rendererName, sizeof global->rendererName));
    }

    // Plain text, never a format: cut to the buffer and terminated.
    const size_t length = std::min(text.size(), sizeof out_data->return_msg - 1);
    std::memcpy(out_data->return_msg, text.data(), length);
    out_data->return_msg[length] = 0;
    return PF_Err_NONE;
}
