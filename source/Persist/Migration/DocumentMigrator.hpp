#pragma once

#include "Persist/Document/File.hpp"
#include "Sturdel/Error.hpp"

#include <filesystem>
#include <string>

namespace persist::document {

std::string fileName(const File& file);

// Brings the two property lists of an older document package up to "1.0.2" in
// place, before the package is decoded, editing them as plain dictionaries:
//   composition below "1.0.1": every track gets "timeScale" = 1 / the speed multiplier
//     of a configuration below "1.0.2" (1 without one);
//   configuration below "1.0.2": "export.gif.speedMultiplier" goes;
//   composition below "1.0.2": the version moves on (tracks keep no crop).
// Every read and check comes before any write; each changed file is written to a
// temporary beside it and renamed over it, composition first, so a failed write
// leaves the old file whole. Stateless; any thread.
struct DocumentMigrator {
    struct Error : sturdel::Error {
        enum class Kind { cannotReadDictionary, cannotWriteDictionary };

        Error(Kind kind, File file) : kind(kind), file(file) { }

        std::string description() const override;
        std::string domain() const override { return "DocumentMigrator.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(kind); }

        Kind kind;
        File file;
    };

    // Throws Error, KeyPathError or SemanticVersionParseError.
    static void migrate(const std::filesystem::path& compositionURL, const std::filesystem::path& configurationURL);
};

}
