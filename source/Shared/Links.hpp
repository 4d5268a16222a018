#pragma once

#include <QUrl>

#include <optional>
#include <string_view>

namespace shared {

// The product's web pages, from the build's TAVRO_WEBSITE_URL, TAVRO_SOCIAL_URL,
// TAVRO_TRACKER_URL and TAVRO_REVIEW_URL. Each is none when its setting is no http(s)
// URL with a host. Any thread.
struct Links {
    static std::optional<QUrl> website();
    static std::optional<QUrl> privacy();
    static std::optional<QUrl> documentation();
    static std::optional<QUrl> social();
    static std::optional<QUrl> tracker();
    static std::optional<QUrl> trackerIssues();
    // The page where users write a review of the product, from TAVRO_REVIEW_URL; none
    // when the build sets none.
    static std::optional<QUrl> review();

    // `text` as a web address: an http or https URL with a host, else none.
    static std::optional<QUrl> webAddress(std::string_view text);
};

}
