#pragma once

#include "Platform/Store/Forward.hpp"
#include "Platform/Store/Migration.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace platform::store {

struct LocalStorageOptions {
    // A foreign file, a version past the chain or tables that disagree with their
    // stamp: move the file aside (`moveStoreAside`) and make a new store.
    bool recreateStoreOnModelMismatch = false;
};

// A SQLite file to add to a stack, with how to treat a file that does not match.
struct SQLiteStore {
    std::filesystem::path fileURL {};
    LocalStorageOptions options {};
    // Steps with their own mappings; the others are inferred.
    std::vector<MigrationStep> migrationSteps {};
    // Hears each migration step as it runs (source, destination, custom or not).
    std::function<void(const std::string&, const std::string&, bool)> migrationObserver {};
    // How long opening waits for another process's lock on the file.
    std::chrono::milliseconds busyTimeout { 10000 };
};

// Renames the store file and its "-wal" and "-shm" companions that exist to
// "<name>.broken-<UTC yyyyMMdd-HHmmss>" with the same suffixes (a counter is added
// when that name is taken). Returns the new paths, the file's first; throws
// std::filesystem::filesystem_error on the first rename that fails.
std::vector<std::filesystem::path> moveStoreAside(const std::filesystem::path& file);

}
