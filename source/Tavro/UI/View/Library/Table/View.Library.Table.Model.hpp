#pragma once

#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Sharing/Sharing.Center.Item.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Integration/Integration/Service.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/TableView.hpp"
#include "Sturdel/Mutable.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace persist {
class Integration;
class Sharing;
}
namespace platform::foundation {
class DateFormatter;
}

namespace tavro {

// The age of a library item as the list shows it: "Just now", "Moments ago", "Minute
// ago", "12m ago", "3h ago", "4d ago", and from five days on the date in the user's
// locale (short style, no time). Any thread.
class AgoDateFormatter {
public:
    using Date = std::chrono::system_clock::time_point;
    using Clock = std::function<Date()>;

    // Without a clock, the system's.
    explicit AgoDateFormatter(Clock clock = {});
    ~AgoDateFormatter();

    std::string string(Date date) const;

private:
    Clock m_clock;
    std::shared_ptr<platform::foundation::DateFormatter> m_formatter;
};

// The size of an exported file as the list shows it, in decimal units and the user's
// locale: nothing for 0, whole kilobytes (at least "1 KB") below 999,500 bytes, then
// megabytes with one decimal ("1.2 MB"), halves rounded up. Any thread.
class FilesizeFormatter {
public:
    static std::string string(std::int64_t bytes);
};

class SharingController;

// One sharing entry of a library item: upload to a connected account, an upload under
// way, or a stored link to open. The base holds the values it is given and does
// nothing; `BoundSharingMenuItemModel` follows a controller. Main thread.
class SharingMenuItemModel {
public:
    enum class State { unknown, ready, sharing, shared };

    static std::shared_ptr<SharingMenuItemModel> make(std::shared_ptr<sturdel::Mutable<State>> state,
        std::shared_ptr<sturdel::Mutable<std::optional<std::string>>> service,
        std::shared_ptr<sturdel::Mutable<std::optional<platform::ui::Image>>> image);
    virtual ~SharingMenuItemModel() = default;

    State state() const { return m_state->get(); }
    void setState(State state) { m_state->set(state); }
    std::optional<std::string> service() const { return m_service->get(); }
    void setService(std::optional<std::string> service) { m_service->set(std::move(service)); }
    std::optional<platform::ui::Image> image() const { return m_image->get(); }
    void setImage(std::optional<platform::ui::Image> image) { m_image->set(std::move(image)); }
    // "Upload to Dropbox", "Uploading to Dropbox…", "Open on Dropbox"; none when unknown.
    std::optional<std::string> title() const;

    virtual void share() { }
    virtual void browse() { }

    const std::shared_ptr<sturdel::Mutable<State>>& stateValue() const { return m_state; }
    // The state and every later change of it.
    platform::reactive::Signal<State> stateSignal() const;

protected:
    SharingMenuItemModel(std::shared_ptr<sturdel::Mutable<State>> state, std::shared_ptr<sturdel::Mutable<std::optional<std::string>>> service,
        std::shared_ptr<sturdel::Mutable<std::optional<platform::ui::Image>>> image);

private:
    std::shared_ptr<sturdel::Mutable<State>> m_state;
    std::shared_ptr<sturdel::Mutable<std::optional<std::string>>> m_service;
    std::shared_ptr<sturdel::Mutable<std::optional<platform::ui::Image>>> m_image;
    mutable std::once_flag m_stateSignalOnce;
    mutable std::optional<platform::reactive::Signal<State>> m_stateSignal;
};

// Follows the sharing of one library item with one account, or one stored link: ready
// to upload, uploading, or shared. Uploads go through the sharing center; the
// controller only watches them. Main thread.
class SharingController final : public std::enable_shared_from_this<SharingController> {
public:
    class State {
    public:
        enum class Case { unknown, ready, sharing, shared };

        static State unknown() { return State(Case::unknown); }
        static State ready(MediaCenter::ItemPtr media, std::shared_ptr<persist::Integration> integration);
        static State sharing(std::shared_ptr<SharingCenter::Item> sharing);
        static State shared(std::shared_ptr<persist::Sharing> sharing);

        Case value() const { return m_case; }
        const MediaCenter::ItemPtr& media() const { return m_media; }
        const std::shared_ptr<persist::Integration>& integration() const { return m_integration; }
        const std::shared_ptr<SharingCenter::Item>& upload() const { return m_upload; }
        const std::shared_ptr<persist::Sharing>& link() const { return m_link; }

        // Same case, and the same item, account, upload or link.
        friend bool operator==(const State& left, const State& right);

    private:
        explicit State(Case value) : m_case(value) { }
        Case m_case;
        MediaCenter::ItemPtr m_media;
        std::shared_ptr<persist::Integration> m_integration;
        std::shared_ptr<SharingCenter::Item> m_upload;
        std::shared_ptr<persist::Sharing> m_link;
    };

    static std::shared_ptr<SharingController> make(MediaCenter::ItemPtr media, std::shared_ptr<persist::Integration> integration,
        std::shared_ptr<persist::Sharing> sharing, std::shared_ptr<SharingCenter> center = nullptr);

    const State& state() const { return m_state; }
    void setState(State state);
    platform::reactive::Signal<State> stateSignal() const { return m_pipe.output; }

    const std::shared_ptr<persist::Sharing>& sharing() const { return m_sharing; }
    void setSharing(std::shared_ptr<persist::Sharing> sharing);

    // The display name of the state's service, none when unknown or unrecognised.
    std::optional<std::string> service() const;
    // The service's icon: grey to upload or while uploading, in colour when shared.
    std::optional<platform::ui::Image> image() const;

    // Only when ready: starts the upload, or joins the one running for the same item
    // and account.
    void share();
    // Only when shared: opens the stored web link.
    void browse();

private:
    SharingController(MediaCenter::ItemPtr media, std::shared_ptr<persist::Integration> integration, std::shared_ptr<persist::Sharing> sharing,
        std::shared_ptr<SharingCenter> center);
    void updateState();
    std::optional<integration::Service> stateService() const;
    std::shared_ptr<SharingCenter> center() const;

    platform::reactive::Signal<State>::Pipe m_pipe = platform::reactive::Signal<State>::pipe();
    bindle::AutodisposablePtr m_harkline;
    MediaCenter::ItemPtr m_media;
    std::shared_ptr<persist::Integration> m_integration;
    std::shared_ptr<persist::Sharing> m_sharing;
    State m_state = State::unknown();
    std::shared_ptr<SharingCenter> m_center;
};

// A sharing entry bound to its controller: the state follows it, service and icon are
// read from it, `share` and `browse` go to it.
class BoundSharingMenuItemModel final : public SharingMenuItemModel {
public:
    static std::shared_ptr<BoundSharingMenuItemModel> make(std::shared_ptr<SharingController> controller);

    void share() override { m_controller->share(); }
    void browse() override { m_controller->browse(); }
    const std::shared_ptr<SharingController>& controller() const { return m_controller; }

private:
    BoundSharingMenuItemModel(std::shared_ptr<SharingController> controller, std::shared_ptr<sturdel::Mutable<State>> state);
    std::shared_ptr<SharingController> m_controller;
    bindle::AutodisposablePtr m_harkline;
};

// One library item as the list sees it: ten observable values, an age text and the
// actions the user applies to it. The base holds the values it is given and its actions
// do nothing; `BoundLibraryTableCellViewModel` derives them from a media center item.
//
// Values may change on the thread the item reports from; observers that touch views
// deliver to the main thread. Actions, and the reads of date and file locations, run on
// the main thread.
class LibraryTableCellViewModel : public std::enable_shared_from_this<LibraryTableCellViewModel> {
public:
    using ImagePtr = MediaCenter::Item::ImagePtr;
    using Date = std::chrono::system_clock::time_point;
    using URL = std::filesystem::path;
    using Sharings = std::vector<std::shared_ptr<SharingMenuItemModel>>;
    using Errors = MediaCenter::Item::Errors;

    enum class Status { unknown, processing, ready, transcoding, errored };
    enum class Behavior { reportError, showError };

    class State {
    public:
        static State unknown() { return State(Status::unknown); }
        static State processing() { return State(Status::processing); }
        static State ready() { return State(Status::ready); }
        static State transcoding() { return State(Status::transcoding); }
        static State errored(Errors reasons);
        // The item's state, case for case; an errored one keeps its reasons.
        static State from(const MediaCenter::Item::State& state);

        Status status() const { return m_status; }
        const Errors& reasons() const { return m_reasons; }
        // Which error action the cell offers: none unless errored; `showError` only for
        // one reason that is an unreadable imported file.
        std::optional<Behavior> behavior() const;
        // Errored because a chosen file could not be taken in (not a recording's failure).
        bool isFailedImport() const;

        friend bool operator==(const State& state, Status status) { return state.status() == status; }
        // Same case and the same reasons.
        friend bool operator==(const State& left, const State& right);

    private:
        explicit State(Status status, Errors reasons = {}) : m_status(status), m_reasons(std::move(reasons)) { }
        Status m_status;
        Errors m_reasons;
    };

    template<typename Held>
    using Observable = std::shared_ptr<sturdel::Mutable<Held>>;
    template<typename Value>
    using Property = bindle::PropertyProxy<LibraryTableCellViewModel, Value>;

    struct Values {
        Observable<State> state;
        Observable<ImagePtr> image;
        Observable<std::optional<std::string>> filename;
        Observable<std::optional<double>> progress;
        Observable<Date> date;
        Observable<std::optional<double>> duration;
        Observable<std::optional<std::int64_t>> fileSize;
        Observable<std::optional<URL>> exportURL;
        Observable<std::optional<URL>> documentURL;
        Observable<Sharings> sharings;
    };

    static std::shared_ptr<LibraryTableCellViewModel> make(Values values);
    virtual ~LibraryTableCellViewModel() = default;

    State state() const { return values().state->get(); }
    void setState(State state) { values().state->set(std::move(state)); }
    ImagePtr image() const { return values().image->get(); }
    void setImage(ImagePtr image) { values().image->set(std::move(image)); }
    std::optional<std::string> filename() const { return values().filename->get(); }
    void setFilename(std::optional<std::string> filename) { values().filename->set(std::move(filename)); }
    std::optional<double> progress() const { return values().progress->get(); }
    void setProgress(std::optional<double> progress) { values().progress->set(progress); }
    Date date() const { return values().date->get(); }
    void setDate(Date date) { values().date->set(date); }
    std::optional<double> duration() const { return values().duration->get(); }
    void setDuration(std::optional<double> duration) { values().duration->set(duration); }
    std::optional<std::int64_t> fileSize() const { return values().fileSize->get(); }
    void setFileSize(std::optional<std::int64_t> fileSize) { values().fileSize->set(fileSize); }
    std::optional<URL> exportURL() const { return values().exportURL->get(); }
    void setExportURL(std::optional<URL> url) { values().exportURL->set(std::move(url)); }
    std::optional<URL> documentURL() const { return values().documentURL->get(); }
    void setDocumentURL(std::optional<URL> url) { values().documentURL->set(std::move(url)); }
    Sharings sharings() const { return values().sharings->get(); }
    void setSharings(Sharings sharings) { values().sharings->set(std::move(sharings)); }

    // The age text of `date`, made at each read; not observable.
    std::string timestamp() const;
    // The formatter of every cell's age text.
    static const AgoDateFormatter& dateFormatter();

    // The base renames `filename` only; its item's error reaches the caller unchanged.
    virtual void rename(const std::string& name);
    virtual void reveal() { }
    virtual void edit() { }
    virtual void copy() { }
    virtual void deleteItem() { }
    virtual void exportGIF() { }
    virtual void exportMP4() { }
    virtual void exportMOV() { }
    virtual void dismiss() { }
    // Whether the failure shown can be tried again (a save whose movie was kept), and
    // the try.
    virtual bool canRetry() const { return false; }
    virtual void retry() { }
    virtual std::optional<URL> accessibleURL(const std::optional<URL>& url) const { return url; }

    // Whether both stand for the same library item (bound ones) or are the same object.
    virtual bool isEqual(const LibraryTableCellViewModel& other) const { return this == &other; }
    friend bool operator==(const LibraryTableCellViewModel& left, const LibraryTableCellViewModel& right) { return left.isEqual(right); }

    // The value and its changes (the producer sends the present value first).
    std::shared_ptr<Property<State>> reactiveState();
    std::shared_ptr<Property<ImagePtr>> reactiveImage();
    std::shared_ptr<Property<std::optional<double>>> reactiveProgress();
    std::shared_ptr<Property<std::optional<double>>> reactiveDuration();
    std::shared_ptr<Property<std::optional<std::int64_t>>> reactiveFileSize();
    std::shared_ptr<Property<Sharings>> reactiveSharings();

    // Made at the first ask for a model that is given none (`makeValues`).
    const Values& values() const;

protected:
    explicit LibraryTableCellViewModel(Values values);
    // Without values: `makeValues` makes them at the first ask, on any thread. A list of
    // thousands of rows then pays for the values of the rows it shows.
    LibraryTableCellViewModel() = default;
    virtual Values makeValues() const { return {}; }

private:
    template<typename Held>
    struct Relay {
        std::once_flag once;
        std::optional<platform::reactive::Signal<Held>> signal;
    };
    template<typename Held>
    std::shared_ptr<Property<Held>> reactive(const std::shared_ptr<sturdel::Mutable<Held>>& value, Relay<Held>& relay, Held (LibraryTableCellViewModel::*getter)() const, std::string name);

    mutable std::once_flag m_valuesOnce;
    mutable Values m_values;
    Relay<State> m_stateRelay;
    Relay<ImagePtr> m_imageRelay;
    Relay<std::optional<double>> m_progressRelay;
    Relay<std::optional<double>> m_durationRelay;
    Relay<std::optional<std::int64_t>> m_fileSizeRelay;
    Relay<Sharings> m_sharingsRelay;
};

// A cell view model bound to one media center item: its values follow the item and
// its actions go to the item, the media center, the workspace, the clipboard and the
// sharing center. Equal to another bound one of the same item.
class BoundLibraryTableCellViewModel final : public LibraryTableCellViewModel {
public:
    // The sharing center's account changes handed to the sharing entries of any number of
    // cells through one observation of the center: a list of thousands of cells, each
    // observing the center itself, would make opening the list quadratic.
    class SharingFeed;

    // The centres default to the application's.
    static std::shared_ptr<BoundLibraryTableCellViewModel> make(MediaCenter::ItemPtr item, std::shared_ptr<MediaCenter> center = nullptr,
        std::shared_ptr<SharingCenter> sharingCenter = nullptr);
    // The sharing entries follow `feed`'s center.
    static std::shared_ptr<BoundLibraryTableCellViewModel> make(MediaCenter::ItemPtr item, std::shared_ptr<MediaCenter> center,
        const std::shared_ptr<SharingFeed>& feed);
    // The center defaults to the application's.
    static std::shared_ptr<SharingFeed> makeSharingFeed(std::shared_ptr<SharingCenter> sharingCenter = nullptr);

    const MediaCenter::ItemPtr& media() const { return m_media; }

    void rename(const std::string& name) override;
    void reveal() override;
    void edit() override;
    void copy() override;
    void deleteItem() override;
    void exportGIF() override;
    void exportMP4() override;
    void exportMOV() override;
    void dismiss() override;
    bool canRetry() const override;
    void retry() override;
    std::optional<URL> accessibleURL(const std::optional<URL>& url) const override;
    bool isEqual(const LibraryTableCellViewModel& other) const override;

    // One entry per connected account, in their order, then one per stored link whose
    // account is gone, by the links' dates.
    static Sharings makeSharings(const MediaCenter::ItemPtr& media, const SharingCenter::Integrations& integrations,
        const std::shared_ptr<SharingCenter>& center);

private:
    BoundLibraryTableCellViewModel(MediaCenter::ItemPtr item, std::shared_ptr<MediaCenter> center, std::shared_ptr<SharingFeed> feed);
    std::shared_ptr<MediaCenter> mediaCenter() const;
    Values makeValues() const override;

    MediaCenter::ItemPtr m_media;
    std::shared_ptr<MediaCenter> m_center;
    std::shared_ptr<SharingFeed> m_feed;
};

// The rows of the library list: one cell view model per item, and the actions on a
// selection of rows. The base holds the list it is given; `BoundLibraryTableViewModel`
// follows the media center. Main thread.
class LibraryTableViewModel : public platform::ui::TableViewDataSource, public std::enable_shared_from_this<LibraryTableViewModel> {
public:
    using Content = std::vector<std::shared_ptr<LibraryTableCellViewModel>>;
    using Rows = std::set<int>;
    using ContentProperty = bindle::PropertyProxy<LibraryTableViewModel, Content>;

    static std::shared_ptr<LibraryTableViewModel> make(std::shared_ptr<sturdel::Mutable<Content>> content);
    ~LibraryTableViewModel() override = default;

    Content content() const { return m_content->get(); }
    void setContent(Content content) { m_content->set(std::move(content)); }
    std::shared_ptr<ContentProperty> reactiveContent();

    int numberOfRows() const { return static_cast<int>(rowCount()); }
    // None outside the list.
    std::shared_ptr<LibraryTableCellViewModel> objectValue(int row) const;

    std::optional<int> numberOfRows(platform::ui::TableView&) override { return numberOfRows(); }
    std::optional<platform::ui::ObjectValue> objectValue(platform::ui::TableView&, const platform::ui::TableColumn*, int row) override;

    // Each acts on the rows of the set inside the list, in ascending order; rows outside
    // it are skipped.
    virtual void reveal(const Rows& rows);
    virtual void edit(const Rows& rows);
    virtual void copy(const Rows& rows);
    virtual void deleteRows(const Rows& rows);
    virtual void exportGIF(const Rows& rows);
    virtual void exportMP4(const Rows& rows);
    virtual void exportMOV(const Rows& rows);
    virtual void dismiss(const Rows& rows);

    const std::shared_ptr<sturdel::Mutable<Content>>& contentValue() const { return m_content; }

protected:
    explicit LibraryTableViewModel(std::shared_ptr<sturdel::Mutable<Content>> content);
    // The rows as `content` has them, without copying the list: the table asks for one
    // row at a time, and a copy of thousands of rows per ask adds up.
    virtual std::size_t rowCount() const { return content().size(); }
    virtual std::shared_ptr<LibraryTableCellViewModel> row(std::size_t index) const { return content()[index]; }
    static Content subset(const Content& content, const Rows& rows);
    // Runs `action` on each cell of the rows inside the list, in ascending order.
    void forEach(const Rows& rows, void (LibraryTableCellViewModel::*action)());

private:
    std::shared_ptr<sturdel::Mutable<Content>> m_content;
    std::once_flag m_contentSignalOnce;
    std::optional<platform::reactive::Signal<Content>> m_contentSignal;
};

// The library list kept in step with the media center, newest first. Each change of
// the center's list is diffed against the rows on the main thread, so an item that
// stays keeps its cell view model object and only new items get new ones. Deleting
// refuses a set with any row outside the list.
class BoundLibraryTableViewModel final : public LibraryTableViewModel {
public:
    // The centres default to the application's.
    static std::shared_ptr<BoundLibraryTableViewModel> make(std::shared_ptr<MediaCenter> center = nullptr,
        std::shared_ptr<SharingCenter> sharingCenter = nullptr);

    void deleteRows(const Rows& rows) override;

protected:
    std::size_t rowCount() const override;
    std::shared_ptr<LibraryTableCellViewModel> row(std::size_t index) const override;

private:
    struct List;
    BoundLibraryTableViewModel(std::shared_ptr<MediaCenter> center, std::shared_ptr<List> list, std::shared_ptr<sturdel::Mutable<Content>> content);

    std::shared_ptr<MediaCenter> m_center;
    std::shared_ptr<List> m_list;
};

}
