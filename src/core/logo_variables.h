// The environment variables of a batch of logos, which the program gives its logo helpers
// (reports/logo_renderer.h) and the wrapper, the compiled logo client and the renderer read: one table
// of names for all of them, in the lowest layer, so that the client (src/logo_client/logo_client.cpp)
// includes nothing else of the program's.
#pragma once

#include <array>

namespace korvelan {

inline constexpr const char* kLogoSocketVariable = "KORVELAN_LOGO_SOCKET";  // the renderer's socket
inline constexpr const char* kLogoWaitsVariable = "KORVELAN_LOGO_WAITS";    // the reply wait, in ms
inline constexpr const char* kLogoClientVariable = "KORVELAN_LOGO_CLIENT";  // the compiled client's path
// A file the renderer's workers append a line to for each drawing (for the tests; runState.logoTrace).
inline constexpr const char* kLogoTraceVariable = "KORVELAN_LOGO_TRACE";
// The compiled client's file name, beside the running program.
inline constexpr const char* kLogoClientProgram = "korvelan-logo-client";
// What a batch names to its helpers.
inline constexpr std::array<const char*, 4> kLogoBatchVariables = {kLogoSocketVariable, kLogoWaitsVariable,
                                                                   kLogoClientVariable, kLogoTraceVariable};
// Set to "off", no renderer is started (to measure the logo stage without it, or to compare images).
inline constexpr const char* kLogoRendererSwitch = "KORVELAN_LOGO_RENDERER";

}  // namespace korvelan
