#pragma once

#include <functional>

// How a settings dialog stores what the operator saved: the caller knows
// where the settings live. Throws IniWriteError when the write did not reach
// the disk; the dialog then says so and stays open.
template <class Settings>
using SettingsSaver = std::function<void(const Settings &settings)>;
