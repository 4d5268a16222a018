// Runs the library road in a library of its own under argv[1] (HOME, the XDG folders,
// the user defaults and the output folder "Output" there) and reports on descriptor
// argv[3], one line each:
//   import <movie>  imports the movie argv[4] as the import command does and exports
//                   its first GIF;
//   mp4             lists the stored items and exports the first as an MP4;
//   record <movie>  writes the movie argv[4] into the temporary folder as a recording
//                   does, in sixteen steps ("recording <step>"), then processes it
//                   into the library as a finished recording ("processing", then
//                   "state <description>" at each change of the item's state);
//   launch          starts as the application does (the store, then the media
//                   center), waits until no item is processing or exporting and
//                   reports each item: "item <status> <stored export size or -> <name>".
// "export <fraction>" while the export runs (at each whole percent), "done" once the
// item is ready again with its export's size stored, "failed <text>" on an error.
// Leaves at once after "done", without tearing anything down: the crash test kills it.

#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Media/Media.Provider.Recovered.hpp"
#include "Tavro/Media/Media.Thumbnail.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Internal/Extension/Image.hpp"
#include "Internal/Preferences.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.Importer.Video.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Shared/AppURL.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using Item = tavro::MediaCenter::Item;

namespace {

int reportDescriptor = -1;

void report(const std::string& line)
{
    std::string text = line + "\n";
    if (::write(reportDescriptor, text.data(), text.size()) < 0)
        ::_exit(3);
}

[[noreturn]] void failWith(const std::string& text)
{
    report("failed " + text);
    ::_exit(1);
}

// Copies `source` to `movie` in sixteen steps, each flushed, as a recorder's fragments
// reach the disk.
void record(const fs::path& source, const fs::path& movie)
{
    std::ifstream input(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    FILE* output = std::fopen(movie.c_str(), "wb");
    if (!output)
        failWith("cannot write the recording");
    std::size_t const step = bytes.size() / 16 + 1;
    for (std::size_t at = 0, index = 0; at < bytes.size(); at += step, ++index) {
        auto count = std::min(step, bytes.size() - at);
        if (std::fwrite(bytes.data() + at, 1, count, output) != count || std::fflush(output) != 0)
            failWith("cannot write the recording");
        report("recording " + std::to_string(index));
    }
    std::fclose(output);
}

std::optional<std::int64_t> storedFileSize(const std::shared_ptr<Item>& item)
{
    auto id = item->modelID();
    if (!id)
        return std::nullopt;
    auto row = platform::store::DataStack::defaultStack()->mainContext().fetchExisting<persist::Media>(*id);
    return row ? row->fileSize() : std::nullopt;
}

}

int main(int argc, char** argv)
{
    if (argc < 4)
        return 64;
    fs::path const root = argv[1];
    std::string const mode = argv[2];
    reportDescriptor = std::atoi(argv[3]);
    if ((mode == "import" || mode == "record") && argc < 5)
        return 64;

    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::create_directories(root / "home/.local/share");
    fs::create_directories(root / "home/.config");
    fs::create_directories(root / "Output");

    QApplication application(argc, argv);
    tavro::registerResources();
    internal::Preferences::setShared(
        internal::Preferences::make(platform::foundation::UserDefaults::make((root / "home/.config/defaults.plist").string())));
    tavro::Preferences::general().outputDirectoryPath->set((root / "Output").string());
    auto controller = tavro::makeDocumentController();
    platform::foundation::DocumentController::setShared(controller);

    bool ready = false;
    persist::DataStack::setUp([&] { ready = true; });
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    auto center = tavro::MediaCenter::make();
    std::shared_ptr<Item> item;
    std::shared_ptr<internal::Progression> exportProgression;
    if (mode == "import") {
        fs::path const source = argv[4];
        auto movie = shared::AppURL::temporary() / source.filename();
        fs::create_directories(movie.parent_path());
        auto pixels = platform::graphics::Image::makeTransparent(64, 64, platform::graphics::ColorSpace::createDeviceRGB());
        auto thumbnail = internal::NSImage::make({ platform::graphics::ImageRep::withImage(pixels) });
        item = Item::make(std::nullopt, thumbnail, media::VideoImporterProvider::make(source, movie), center);
        center->add(item);
    } else if (mode == "mp4") {
        center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
        if (center->items().empty())
            failWith("no stored item");
        item = center->items().front();
        item->createExport(nullptr, tavro::MediaFormat::mp4, [&](std::shared_ptr<internal::Progression> progression, std::exception_ptr error) {
            if (error)
                failWith(media::describeError(error));
            exportProgression = std::move(progression);
        });
    } else if (mode == "record") {
        fs::path const source = argv[4];
        auto movie = shared::AppURL::temporary() / source.filename();
        record(source, movie);
        auto thumbnail = tavro::thumbnailOf(tavro::movieFirstFrame(movie));
        if (!thumbnail)
            failWith("the recording cannot be read");
        item = Item::make(std::nullopt, thumbnail, tavro::RecoveredRecordingProvider::make(movie), center);
        center->add(item);
        report("processing");
    } else if (mode == "launch") {
        center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
        QTimer settle;
        settle.setInterval(1);
        QObject::connect(&settle, &QTimer::timeout, [&] {
            for (auto& listed : center->items()) {
                auto state = listed->state();
                if (state == Item::Status::processing || state == Item::Status::exporting || state == Item::Status::unknown)
                    return;
                if (state == Item::Status::ready && listed->fileSize() != storedFileSize(listed))
                    return;
            }
            for (auto& listed : center->items()) {
                auto size = storedFileSize(listed);
                report("item " + listed->state().description() + " " + (size ? std::to_string(*size) : std::string("-")) + " "
                    + listed->filename().value_or("-"));
            }
            report("done");
            ::_exit(0);
        });
        settle.start();
        return application.exec();
    } else {
        return 64;
    }

    int reported = -1;
    std::string lastState;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto state = item->state();
        if (mode == "record" && state.description() != lastState) {
            lastState = state.description();
            report("state " + lastState);
        }
        if (state == Item::Status::errored)
            failWith(state.description());
        if (state.value() == Item::State::Case::transcoding && state.progression()) {
            int percent = static_cast<int>(std::floor(state.progression()->progress() * 100));
            if (percent > reported) {
                reported = percent;
                report("export " + std::to_string(percent / 100.0));
            }
        }
        bool ended = mode == "import" || mode == "record" || (exportProgression && internal::Progression::isTerminated(exportProgression->state()));
        if (ended && state == Item::Status::ready && item->fileSize() && storedFileSize(item) == item->fileSize()) {
            report("done");
            ::_exit(0);
        }
    });
    watch.start();
    return application.exec();
}
