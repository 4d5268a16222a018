#pragma once

#include <QStringList>

#include <filesystem>
#include <vector>

namespace platform::ui {
class DraggingInfo;
}

// Which files the user may bring into the library, by a drag or an open panel, and what
// a dropped or chosen folder stands for: its importable files, by its direct entries
// only. Two tests of different strength: droppable (one file that can really be
// imported, directly or as a direct entry of a folder) and importable (every item is a
// folder or an importable file). Writes nothing; outside a drag session it keeps nothing
// and asks the file system (and FFmpeg, for the media test) at each call. Any thread:
// the drop view probes on a queue of its own while the main thread goes on.
namespace tavro::importing {

// A visible regular file / a visible directory. A hidden entry (its name starts with
// ".") is neither; a symbolic link is neither (the link itself is judged). Throws
// std::filesystem::filesystem_error when the entry cannot be read, a missing one too.
bool isFile(const std::filesystem::path& url);
bool isDirectory(const std::filesystem::path& url);
// The name's extension is an image type's (the name only, never the content).
bool isImage(const std::filesystem::path& url);
// FFmpeg finds audio or video it can decode, under the safe-input rules.
bool isAsset(const std::filesystem::path& url);
// A visible file that is an image by name or, failing that, readable media. Throws as
// isFile does. Inside a drag session the answer for an unchanged file is reused.
bool isImportableFile(const std::filesystem::path& url);
// The direct entries, hidden ones included, in the order the file system lists them.
// Throws when the folder cannot be listed.
std::vector<std::filesystem::path> contents(const std::filesystem::path& url);
// A visible directory with an importable file among its direct entries.
bool isImportableFolder(const std::filesystem::path& url);

// What names and kinds alone tell of a drag, without opening any file: yes when an
// item is an image by name or a folder with one among its direct entries; no when no
// item is a visible file or a folder with a visible file among its direct entries;
// unknown when only FFmpeg can tell. Never throws (an unreadable item counts as no).
enum class Guess { no, yes, unknown };
Guess guessDroppable(const std::vector<std::filesystem::path>& urls);

// Never throw: an error is logged as a warning and answers false.
bool isDroppable(const std::filesystem::path& url);
bool isImportable(const std::filesystem::path& url);

// The list with every folder replaced by its importable files (in listing order);
// anything else passes unchecked. An item whose expansion fails is logged and left out.
std::vector<std::filesystem::path> importable(const std::vector<std::filesystem::path>& urls);

// The dragged files (none when any dragged item is not a local file).
std::vector<std::filesystem::path> urls(const platform::ui::DraggingInfo& info);
// One dragged item is droppable.
bool isDroppable(const platform::ui::DraggingInfo& info);
// Every dragged item is importable; true when nothing usable is dragged.
bool isImportable(const platform::ui::DraggingInfo& info);

// One drag over a view, from entering it until it leaves, ends or drops. While any
// session is open, isImportableFile answers a file whose path, size and modification
// time have not changed from its earlier answer instead of probing it again with
// FFmpeg, and isDroppable answers a folder in which nothing changed (watched through
// inotify) without looking at its entries again: a drag asks about the same folders
// many times, on the main thread. The answers go when the last session closes.
class DragSession {
public:
    DragSession();
    ~DragSession();
    DragSession(const DragSession&) = delete;
    DragSession& operator=(const DragSession&) = delete;
};

// What the import chooser lists: first movies, GIFs and the still images an image set
// decodes (by the names of their types), then every file.
QStringList importMediaNameFilters();

// Runs an open panel for files and folders, several at once, listing importable media
// first; OK gives the importable list of the choice, anything else nothing.
std::vector<std::filesystem::path> chooseImportMedia();

}
