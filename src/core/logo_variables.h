// The environment variables of a batch of logos, which the program sets (reports/logo_renderer.h) and
// the wrapper, the compiled logo client and the renderer read: one table of names for all of them,
// in the lowest layer, so that the client (run/weblogo-3.4/logo_client.cpp) includes nothing else of
// the program's.
#pragma once

#include <array>

namespace korvelan {

inline constexpr const char* kLogoSocketVariable = "KORVELAN_LOGO_SOCKET";  // the renderer's socket
inline constexpr const char* kLogoWaitsVariable = "KORVELAN_LOGO_WAITS";    // the reply wait, in ms
inline constexpr const char* kLogoClientVariable = "KORVELAN_LOGO_CLIENT";  // the compiled client's path
// The compiled client's file name, beside the running program.
inline constexpr const char* kLogoClientProgram = "korvelan-logo-client";
// Named during a batch only, and put back as they were after it.
inline constexpr std::array<const char*, 3> kLogoBatchVariables = {kLogoSocketVariable, kLogoWaitsVariable,
                                                                   kLogoClientVariable};
// Set to "off", no renderer is started (to measure the logo stage without it, or to compare images).
inline constexpr const char* kLogoRendererSwitch = "KORVELAN_LOGO_RENDERER";

}  // namespace korvelan
