#pragma once

#include <string>

namespace persist::document {

// The name of an entry of a document package. Any text may be made into one; the
// three constants are the entries a package has.
struct File {
    std::string rawValue;

    File() = default;
    explicit File(std::string rawValue) : rawValue(std::move(rawValue)) { }

    // Never destroyed: worker threads of the process may still read them while
    // static objects go at exit.
    static const File& composition;
    static const File& configuration;
    static const File& library;

    friend bool operator==(const File&, const File&) = default;
};

inline const File& File::composition = *new File("Composition.plist");
inline const File& File::configuration = *new File("Configuration.plist");
inline const File& File::library = *new File("Library");

}
