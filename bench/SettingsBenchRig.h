// What the settings benchmarks share: module keys written through the settings component as the module
// host writes them.
#pragma once

#include "settings/SettingsTarn.h"

#include <cstdint>
#include <string>

namespace scope::bench {

inline std::string ModuleKeyName(int64_t i) {
    std::string name = "k";
    return name += std::to_string(i);
}

// A section with the given number of int keys, as a module that keeps many settings.
inline void FillModuleKeys(TSettingsTarn &settings, int64_t keys) {
    for (int64_t i = 0; i < keys; ++i)
        settings.WriteModuleInt("parmod", ModuleKeyName(i), static_cast<int32_t>(i));
}

} // namespace scope::bench
