#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace integration {

class OAuthIntegration;

// A cloud service the application connects to. A plain constant value; any thread.
class Service {
public:
    enum class Case { dropbox, googleDrive, imgur };

    static const Service dropbox;
    static const Service googleDrive;
    static const Service imgur;

    constexpr explicit Service(Case value) : m_case(value) { }

    // The service whose identifier is exactly `id` (case-sensitive), or none.
    static std::optional<Service> make(std::string_view id);
    // dropbox, googleDrive, imgur: the order the service lists show.
    static std::vector<Service> allCases();

    Case value() const { return m_case; }
    // "Dropbox", "GoogleDrive", "Imgur": the stable identifier the store keeps.
    std::string id() const;
    std::string name() const;
    bool isBrowsable() const;
    const OAuthIntegration& integration() const;
    // Whether the deployment names a client id for the service.
    bool isConfigured() const;

    bool operator==(const Service&) const = default;

private:
    Case m_case;
};

inline constexpr Service Service::dropbox { Service::Case::dropbox };
inline constexpr Service Service::googleDrive { Service::Case::googleDrive };
inline constexpr Service Service::imgur { Service::Case::imgur };

// Dash-casing of an identifier: a hyphen before every upper-case letter that is not
// the first character and does not follow white space, then all lower-cased
// ("GoogleDrive" → "google-drive").
std::string dashcased(const std::string& text);

}

template<>
struct std::hash<integration::Service> {
    std::size_t operator()(const integration::Service& service) const noexcept
    {
        return std::hash<int>()(static_cast<int>(service.value()));
    }
};
