/*
 * Names the program at compile time; the version and identifier macros must expand to C strings.
 */
#pragma once

namespace velmora::app_info {

inline constexpr const char* kProductName = "Velmora";
inline constexpr const char* kVersion = VELMORA_VERSION;
inline constexpr const char* kIdentifier = VELMORA_APP_IDENTIFIER;
inline constexpr const char* kMainWindowLabel = "main";

}  // namespace velmora::app_info
