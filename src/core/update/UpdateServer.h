// The update server of the suite's maker: its host name, and the fixed IPv4 address that
// older definitions name in their URLs (from a documentation range, not a real host).
#pragma once

namespace tresk {

constexpr const char* kUpdateServerHost = "updates.omnar.nl";
constexpr const char* kUpdateServerAddress = "192.0.2.44";

}  // namespace tresk
