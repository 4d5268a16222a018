#pragma once

#include <string>

namespace shared {

// The identity the application gives its telemetry endpoint. The endpoint itself
// comes from the build alone (`TelemetryClient::defaultEndpoint`).
struct TelemetrySettings {
    // Never logged.
    static constexpr const char* appSecret = "9c2e7d10-3b6f-4e21-a7d8-b05f1c93e42a";
};

// Where support e-mail goes: the build's TAVRO_SUPPORT_ADDRESS.
std::string supportAddress();

}
