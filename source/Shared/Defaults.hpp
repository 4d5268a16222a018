#pragma once

#include <filesystem>
#include <string>

namespace shared {

// Settings the application reads from files of the user's configuration, with the
// values they have when the file or the key is missing. Any thread; read anew each call.
struct TelemetrySettings {
    // Where events and confirmed crash reports go; empty sends nothing.
    std::string endpoint;
    // Identifies the application to that endpoint. Never logged.
    std::string appSecret;

    static constexpr const char* defaultAppSecret = "9c2e7d10-3b6f-4e21-a7d8-b05f1c93e42a";

    // "$XDG_CONFIG_HOME/Tavro 2/Telemetry.json" (else ~/.config), keys "endpoint" and
    // "appSecret"; `defaultEndpoint` and `defaultAppSecret` fill in what it lacks.
    static TelemetrySettings read(const std::string& defaultEndpoint);
    static std::filesystem::path file();
};

// Where support e-mail goes: the build's TAVRO_SUPPORT_ADDRESS.
std::string supportAddress();

}
