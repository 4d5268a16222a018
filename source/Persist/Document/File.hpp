#pragma once

#include <string>

namespace persist::document {

// The name of an entry of a document package. Any text may be made into one; the
// three constants are the entries a package has.
struct File {
    std::string rawValue;

    File() = default;
    explicit File(std::string rawValue) : rawValue(std::move(rawValue)) { }

    static const File composition;
    static const File configuration;
    static const File library;

    friend bool operator==(const File&, const File&) = default;
};

inline const File File::composition { "Composition.plist" };
inline const File File::configuration { "Configuration.plist" };
inline const File File::library { "Library" };

}
