#pragma once

#include "Platform/UI/Image.hpp"

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tavro {

// Makes the pictures compiled into the Tavro library reachable under ":/". A static
// library's resources are registered only when asked: the program's start and every
// test set-up call this. Idempotent; any thread.
void registerResources();

// Where the application's named resources are found: "Images/" (with "templates.txt"
// naming the alpha-mask pictures) and "Markdown/" below a folder, by default the compiled-in ":/".
// Tests install a temporary folder to try missing and broken files. Every lookup goes
// to the folder anew (no cache) and is counted. Any thread.
class ResourceRoot {
public:
    static std::shared_ptr<ResourceRoot> make(QString directory);
    // The root in use; the compiled-in one unless `setCurrent` installed another.
    static std::shared_ptr<ResourceRoot> current();
    // None goes back to the compiled-in root.
    static void setCurrent(std::shared_ptr<ResourceRoot> root);

    const QString& directory() const { return m_directory; }

    // The picture of that name, its template flag from "templates.txt"; none when absent.
    std::optional<platform::ui::Image> image(std::string_view name);
    std::size_t imageLookups() const { return m_imageLookups.load(); }

private:
    explicit ResourceRoot(QString directory) : m_directory(std::move(directory)) { }
    std::set<std::string> templates() const;

    QString m_directory;
    std::atomic<std::size_t> m_imageLookups { 0 };
};

}
