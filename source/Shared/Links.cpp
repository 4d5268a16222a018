#include "Shared/Links.hpp"

#include <QString>

namespace shared {

namespace {

// A base address with a path appended; none when the base is none.
std::optional<QUrl> below(std::string_view base, std::string_view path)
{
    if (!Links::webAddress(base))
        return std::nullopt;
    std::string text(base);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return Links::webAddress(text + std::string(path));
}

}

std::optional<QUrl> Links::webAddress(std::string_view text)
{
    QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    auto scheme = url.scheme();
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    return url;
}

std::optional<QUrl> Links::website() { return webAddress(TAVRO_WEBSITE_URL); }
std::optional<QUrl> Links::privacy() { return below(TAVRO_WEBSITE_URL, "/privacy"); }
std::optional<QUrl> Links::documentation() { return below(TAVRO_WEBSITE_URL, "/docs"); }
std::optional<QUrl> Links::social() { return webAddress(TAVRO_SOCIAL_URL); }
std::optional<QUrl> Links::tracker() { return webAddress(TAVRO_TRACKER_URL); }
std::optional<QUrl> Links::trackerIssues() { return below(TAVRO_TRACKER_URL, "/issues"); }
std::optional<QUrl> Links::review() { return webAddress(TAVRO_REVIEW_URL); }

}
