#include "Tavro/Application/Preferences.General.LaunchOnStartup.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/System/LoginItems.hpp"
#include "Shared/MainBundle.hpp"

namespace tavro {

namespace {

// The agent's entry: its "OnDemand", absent without an entry; false without a list.
std::optional<bool> loginItemState(const std::string& identifier)
{
    auto const jobs = platform::system::LoginItems::shared()->jobs();
    if (!jobs)
        return false;
    for (auto const& job : *jobs) {
        auto const label = job.find("Label");
        if (!label || label->as<std::string>() != identifier)
            continue;
        auto const onDemand = job.find("OnDemand");
        if (!onDemand || !onDemand->boolean())
            return std::nullopt;
        return *onDemand->boolean();
    }
    return std::nullopt;
}

}

Preferences::General::LaunchOnStartup::LaunchOnStartup(std::string key)
    : internal::Preference<bool>(std::move(key), nullptr, std::nullopt)
{
}

std::shared_ptr<Preferences::General::LaunchOnStartup> Preferences::General::LaunchOnStartup::make(std::string key)
{
    return std::shared_ptr<LaunchOnStartup>(new LaunchOnStartup(std::move(key)));
}

std::optional<std::string> Preferences::General::LaunchOnStartup::agentBundleIdentifier()
{
    auto const identifier = shared::mainBundle()->objectForInfoDictionary<std::string>("CFBundleIdentifier", false);
    if (!identifier || identifier->empty())
        return std::nullopt;
    return *identifier + ".agent";
}

std::optional<bool> Preferences::General::LaunchOnStartup::get() const
{
    auto const identifier = agentBundleIdentifier();
    if (!identifier)
        return false;
    return loginItemState(*identifier);
}

void Preferences::General::LaunchOnStartup::set(std::optional<bool> value)
{
    auto const identifier = agentBundleIdentifier();
    if (!identifier)
        return;
    bool const wanted = value.value_or(false);
    if (!platform::system::LoginItems::shared()->setEnabled(wanted, *identifier)) {
        internal::Logger::defaultInstance()->logError([&] {
            return "Failed to " + std::string(wanted ? "enable" : "disable") + " login item for identifier: " + *identifier;
        });
        // Observers must not see a state that the desktop does not have.
        internal::Preference<bool>::set(loginItemState(*identifier).value_or(false));
        return;
    }
    internal::Preference<bool>::set(value);
}

}
