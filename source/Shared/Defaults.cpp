#include "Shared/Defaults.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace shared {

std::filesystem::path TelemetrySettings::file()
{
    std::filesystem::path config;
    if (auto const value = std::getenv("XDG_CONFIG_HOME"); value && *value == '/')
        config = value;
    else if (auto const home = std::getenv("HOME"); home && *home)
        config = std::filesystem::path(home) / ".config";
    else
        config = "/";
    return config / "Tavro 2" / "Telemetry.json";
}

TelemetrySettings TelemetrySettings::read(const std::string& defaultEndpoint)
{
    TelemetrySettings settings { defaultEndpoint, defaultAppSecret };
    std::ifstream stream(file());
    if (!stream)
        return settings;
    std::ostringstream text;
    text << stream.rdbuf();
    auto const json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object())
        return settings;
    if (auto const endpoint = json.find("endpoint"); endpoint != json.end() && endpoint->is_string())
        settings.endpoint = endpoint->get<std::string>();
    if (auto const secret = json.find("appSecret"); secret != json.end() && secret->is_string() && !secret->get<std::string>().empty())
        settings.appSecret = secret->get<std::string>();
    return settings;
}

std::string supportAddress()
{
    return TAVRO_SUPPORT_ADDRESS;
}

}
