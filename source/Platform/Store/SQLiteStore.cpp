#include "Platform/Store/SQLiteStore.hpp"

#include <ctime>

namespace platform::store {

std::vector<std::filesystem::path> moveStoreAside(const std::filesystem::path& file)
{
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);

    std::string base = file.string() + ".broken-" + stamp;
    const char* suffixes[] = { "", "-wal", "-shm" };
    auto taken = [&](const std::string& candidate) {
        for (auto suffix : suffixes) {
            if (std::filesystem::exists(std::filesystem::symlink_status(candidate + suffix)))
                return true;
        }
        return false;
    };
    for (int counter = 2; taken(base); ++counter)
        base = file.string() + ".broken-" + stamp + "-" + std::to_string(counter);

    std::vector<std::filesystem::path> moved;
    for (auto suffix : suffixes) {
        std::filesystem::path from = file.string() + suffix;
        if (!std::filesystem::exists(std::filesystem::symlink_status(from)))
            continue;
        std::filesystem::path to = base + suffix;
        std::filesystem::rename(from, to);
        moved.push_back(to);
    }
    return moved;
}

}
