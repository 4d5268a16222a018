// Opens the document package at argv[1] and saves it again and again until it is
// killed, every other time without original contents (so its movies are copied, not
// linked); writes "ready" to descriptor argv[2] once the package is open.

#include "Persist/Document/Package.hpp"
#include "Studio/Studio/Composition.hpp"

#include <QCoreApplication>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3)
        return 64;
    std::filesystem::path package = argv[1];
    int report = std::atoi(argv[2]);
    auto opened = persist::document::PackageFileWrapper::make(package);
    auto composition = opened->composition();
    auto configuration = opened->configuration().value_or(persist::document::Configuration {});
    auto media = opened->audiovisualFileWrappers();
    std::string ready = "ready\n";
    if (::write(report, ready.data(), ready.size()) < 0)
        return 3;
    for (long round = 0;; ++round) {
        auto wrapper = persist::document::PackageFileWrapper::make(std::nullopt, media);
        wrapper->wrap(*composition);
        wrapper->wrap(configuration);
        wrapper->write(package, round % 2 ? std::optional(package) : std::nullopt);
        media = wrapper->audiovisualFileWrappers();
    }
}
