#pragma once

#include "Platform/Store/Migration.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace persist {

// The custom steps of the model "main", each built once and kept for the process.
const platform::store::MigrationStep& version_1_1_2_to_1_1_3();
const platform::store::MigrationStep& version_1_1_3_to_1_2_0();
const platform::store::MigrationStep& version_1_2_0_to_1_3_0();
const platform::store::MigrationStep& version_1_3_0_to_1_4_0();
const platform::store::MigrationStep& version_1_4_0_to_2_0_0();
const platform::store::MigrationStep& version_2_0_0_to_2_4_0();
// Inferred, and it moves each account's tokens into the secret store.
const platform::store::MigrationStep& version_2_4_0_to_2_6_0();

// The six custom steps in chain order, then the token move.
const std::vector<platform::store::MigrationStep>& migrationMappingProviders();

// The library item's transformer of "2.0.0" → "2.4.0".
void transformItem(const platform::store::SourceObject& source, const std::function<platform::store::DestinationObject&()>& createDestination);
// The sum of a package's audiovisual durations rounded half away from zero, or none
// (with the warning line) when its "Composition.plist" cannot be read.
std::optional<double> compositionDuration(const std::filesystem::path& package);
// "file:///…" for a path, and back (none for text that is not a file URL).
std::string fileURL(const std::filesystem::path& path);
std::optional<std::filesystem::path> filePath(const std::string& url);

}
