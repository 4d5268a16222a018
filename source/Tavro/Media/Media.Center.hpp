#pragma once

#include "Tavro/Media/Media.Task.Export.Place.hpp"
#include "Tavro/Media/Media.Task.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Store/ObjectID.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace persist {
class Media;
}
namespace platform::foundation {
class SerialQueue;
}
namespace vistrel {
class ScreenRecordingSession;
class ScreenRecordingSessionManager;
}

namespace tavro {

// The one list of library items, newest first, that the library window, the menu-bar
// popover, the editor and the commands show and act on. Built from the store at
// launch (`registerCenter`), it grows by itself on the first frame of every new
// recording and by `add`, and shrinks only by `remove`, which takes the item's files
// and stored entity with it. Every change of the list is sent on `reactiveItems()`.
//
// Any thread. The list is changed under the center's one (non-recursive) lock; the
// signal goes out after it is released, on the calling thread, with a fresh read of
// the list.
class MediaCenter final : public std::enable_shared_from_this<MediaCenter> {
public:
    class Item;
    using ItemPtr = std::shared_ptr<Item>;
    using Items = std::vector<ItemPtr>;
    using ItemsProperty = bindle::PropertyProxy<MediaCenter, Items>;

    // What a test may hand a center of its own; the default center has none.
    struct Hooks {
        // Called inside each store write for the center's items ("create", "rename",
        // "image", "export", "willExport"); an error it returns fails the write.
        std::function<std::exception_ptr(std::string_view)> storeWrite;
        // The first move of a renamed item's file (null: rename(2)).
        exportFile::Rename rename;
        // Called with the row's id each time an item reads its stored thumbnail (any
        // thread).
        std::function<void(const platform::store::ObjectID&)> imageLoad;
        // Where the items' processing and export tasks are queued.
        MediaTaskQueueing tasks;
    };

    static std::shared_ptr<MediaCenter> defaultInstance();
    // A center of its own (tests); the application uses the default one.
    static std::shared_ptr<MediaCenter> make();
    static std::shared_ptr<MediaCenter> make(Hooks hooks);

    const Hooks& hooks() const { return m_hooks; }
    ~MediaCenter();

    Items items() const { return m_synchronized.items.get(); }
    std::shared_ptr<ItemsProperty> reactiveItems();
    platform::reactive::Signal<Items> itemsSignal() const { return m_pipe.output; }

    // Each item not listed yet goes to the front, in the given order: [a, b] added to
    // [c] gives [b, a, c]. One signal when anything was added.
    void add(const Items& items);
    void add(const ItemPtr& item);
    // The listed ones leave the list; their work is cancelled, their documents closed,
    // their export files trashed, their packages and stored entities deleted.
    void remove(const Items& items);
    void remove(const ItemPtr& item);

    // Once at launch, on the main thread, when the store is ready: what a run killed
    // part-way left is tidied (see `recoverLeftovers`), the stored items are listed,
    // first GIFs that were never placed are exported again, recordings that never
    // became items are processed again, then the pickup of new
    // recordings from `manager` (the default one when none) and the thumbnail refresh.
    void registerCenter(std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager = nullptr);
    // Refreshes the thumbnails of the items that have none, on the center's queue.
    void synchronizeItems();

    // "<date>.gif" for the current local time, or "<date> 2.gif", "<date> 3.gif" …
    // when a listed item or an earlier call of this run has that name.
    std::string makeDefaultFilename();
    // The same naming for a given stem: "<stem>.gif", else "<stem> 2.gif" …
    std::string makeFilename(const std::string& stem);

    const std::shared_ptr<platform::foundation::SerialQueue>& queue() const { return m_queue; }

private:
    explicit MediaCenter(Hooks hooks);
    // Leftovers of earlier runs, each last changed before `before` (the start of this
    // process): hidden folders of package saves cut short in the compositions folder
    // are removed, or put back when they hold the old package moved aside.
    void recoverInterruptedSaves(std::filesystem::file_time_type before);
    // Movies in the temporary folder that no stored item's package holds become items
    // again (processed like a finished recording), or go with a log line when they
    // cannot be read; the ones a package holds already, and everything else there,
    // go too.
    void recoverRecordings(const std::vector<std::shared_ptr<persist::Media>>& models, std::filesystem::file_time_type before);
    // Stored items whose first export never placed its file (no size stored, no file
    // at the export location, the package there) export it again. Main thread.
    void resumeInterruptedExports(const Items& items);
    void synchronizeRecordingSession(const std::shared_ptr<vistrel::ScreenRecordingSession>& session);
    void send();

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<Items> items { {}, lock() };
        // Default names handed out in this run.
        sturdel::Atomic<std::set<std::string>> givenNames { {}, lock() };
    };

    mutable Synchronized m_synchronized;
    bindle::AutodisposablePtr m_harkline;
    platform::reactive::Signal<Items>::Pipe m_pipe = platform::reactive::Signal<Items>::pipe();
    const std::shared_ptr<platform::foundation::SerialQueue> m_queue;
    const Hooks m_hooks;
};

}
