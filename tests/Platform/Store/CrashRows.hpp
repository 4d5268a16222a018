#pragma once

// The rows that the crash helper commits: transaction N holds `count` items with
// rank N, score = count, title "N:i", a thumbnail of a few KiB, and in `link` a
// checksum of all of these.

#include "Platform/Store/Value.hpp"

#include <cstdint>
#include <string>

namespace storetest {

inline platform::store::Blob crashThumbnail(std::int64_t transaction, int index)
{
    platform::store::Blob bytes(static_cast<std::size_t>(1024 + (transaction * 131 + index * 17) % 3072));
    for (std::size_t position = 0; position < bytes.size(); ++position)
        bytes[position] = static_cast<std::uint8_t>(transaction * 7 + index * 3 + static_cast<std::int64_t>(position));
    return bytes;
}

inline std::string crashChecksum(const std::string& title, std::int64_t rank, double score, const platform::store::Blob& thumbnail)
{
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (char c : title + "|" + std::to_string(rank) + "|" + std::to_string(score) + "|")
        mix(static_cast<std::uint8_t>(c));
    for (auto byte : thumbnail)
        mix(byte);
    return std::to_string(hash);
}

}
