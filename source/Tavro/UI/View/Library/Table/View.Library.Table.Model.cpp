#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"

#include "Tavro/Accessory/Factory/IntegrationImageFactory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ImportMedia.hpp"

#include "Bindle/Observe.hpp"
#include "Bindle/ReactiveBridge.hpp"
#include "Internal/Extension/Thread.hpp"
#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/Sharing.hpp"
#include "Platform/Foundation/CollectionDiff.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Foundation/NumberFormatter.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Pasteboard.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Sturdel/Stored.hpp"

#include <QList>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace tavro {

using platform::foundation::CollectionDiff;

namespace {

// Values the bound models derive from their source: writes by anyone else change nothing.
template<typename Value>
void ignoreWrite(const Value&)
{
}

bool sameAccount(const std::shared_ptr<persist::Integration>& left, const std::shared_ptr<persist::Integration>& right)
{
    if (!left || !right)
        return left == right;
    return left == right || left->objectID() == right->objectID();
}

bool sameLink(const std::shared_ptr<persist::Sharing>& left, const std::shared_ptr<persist::Sharing>& right)
{
    if (!left || !right)
        return left == right;
    return left == right || left->objectID() == right->objectID();
}

// A value of a media center item, read from the item at each ask and observed through
// the item's own change signal only while someone observes it: a list of thousands of
// items then pays for the observations of the rows it shows, not for every row.
template<typename Value, typename Read, typename Changes, typename Transform>
std::shared_ptr<sturdel::Mutable<Value>> following(const MediaCenter::ItemPtr& item, Read read, Changes changes, Transform transform)
{
    return sturdel::Mutable<Value>::make([item, read, transform] { return transform(read(*item)); }, ignoreWrite<Value>,
        [item, changes, transform](sturdel::Observer<Value> observer) -> std::shared_ptr<sturdel::Disposable> {
            return bindle::toSturdel(bindle::observe(changes(*item), std::nullopt,
                [observer = std::move(observer), transform](const auto& value) { observer(transform(value)); }));
        });
}

template<typename Value>
Value same(const Value& value)
{
    return value;
}

QUrl fileURL(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

}

// ---- AgoDateFormatter ----

AgoDateFormatter::AgoDateFormatter(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
    , m_formatter(platform::foundation::DateFormatter::make(platform::foundation::DateFormatter::Style::shortStyle,
          platform::foundation::DateFormatter::Style::none))
{
}

AgoDateFormatter::~AgoDateFormatter() = default;

std::string AgoDateFormatter::string(Date date) const
{
    double const seconds = std::chrono::duration<double>(m_clock() - date).count();
    double const minutes = seconds / 60;
    double const hours = minutes / 60;
    double const days = hours / 24;
    if (seconds < 15)
        return "Just now";
    if (minutes < 1)
        return "Moments ago";
    if (minutes < 1.5)
        return "Minute ago";
    if (hours < 1)
        return std::to_string(static_cast<long long>(minutes)) + "m ago";
    if (days < 1)
        return std::to_string(static_cast<long long>(hours)) + "h ago";
    if (days < 5)
        return std::to_string(static_cast<long long>(days)) + "d ago";
    return m_formatter->string(date);
}

// ---- FilesizeFormatter ----

std::string FilesizeFormatter::string(std::int64_t bytes)
{
    if (bytes <= 0)
        return {};
    auto formatter = platform::foundation::NumberFormatter::make();
    // Rounded here, half up: the formatter itself rounds halves to even.
    if (bytes < 999'500) {
        formatter->setMinimumFractionDigits(0);
        formatter->setMaximumFractionDigits(0);
        return formatter->string(static_cast<double>(std::max<std::int64_t>(1, (bytes + 500) / 1000))) + " KB";
    }
    formatter->setMinimumFractionDigits(1);
    formatter->setMaximumFractionDigits(1);
    return formatter->string(static_cast<double>((bytes + 50'000) / 100'000) / 10) + " MB";
}

// ---- SharingMenuItemModel ----

std::shared_ptr<SharingMenuItemModel> SharingMenuItemModel::make(std::shared_ptr<sturdel::Mutable<State>> state,
    std::shared_ptr<sturdel::Mutable<std::optional<std::string>>> service, std::shared_ptr<sturdel::Mutable<std::optional<platform::ui::Image>>> image)
{
    return std::shared_ptr<SharingMenuItemModel>(new SharingMenuItemModel(std::move(state), std::move(service), std::move(image)));
}

SharingMenuItemModel::SharingMenuItemModel(std::shared_ptr<sturdel::Mutable<State>> state,
    std::shared_ptr<sturdel::Mutable<std::optional<std::string>>> service, std::shared_ptr<sturdel::Mutable<std::optional<platform::ui::Image>>> image)
    : m_state(std::move(state))
    , m_service(std::move(service))
    , m_image(std::move(image))
{
}

std::optional<std::string> SharingMenuItemModel::title() const
{
    auto const name = service().value_or("unknown service");
    switch (state()) {
    case State::unknown:
        return std::nullopt;
    case State::ready:
        return "Upload to " + name;
    case State::sharing:
        return "Uploading to " + name + "\u2026";
    case State::shared:
        return "Open on " + name;
    }
    return std::nullopt;
}

platform::reactive::Signal<SharingMenuItemModel::State> SharingMenuItemModel::stateSignal() const
{
    std::call_once(m_stateSignalOnce, [&] { m_stateSignal = bindle::wrapped<sturdel::Mutable<State>, State>(m_state)->signal(); });
    return *m_stateSignal;
}

// ---- SharingController ----

SharingController::State SharingController::State::ready(MediaCenter::ItemPtr media, std::shared_ptr<persist::Integration> integration)
{
    State state(Case::ready);
    state.m_media = std::move(media);
    state.m_integration = std::move(integration);
    return state;
}

SharingController::State SharingController::State::sharing(std::shared_ptr<SharingCenter::Item> sharing)
{
    State state(Case::sharing);
    state.m_upload = std::move(sharing);
    return state;
}

SharingController::State SharingController::State::shared(std::shared_ptr<persist::Sharing> sharing)
{
    State state(Case::shared);
    state.m_link = std::move(sharing);
    return state;
}

bool operator==(const SharingController::State& left, const SharingController::State& right)
{
    using Case = SharingController::State::Case;
    if (left.m_case != right.m_case)
        return false;
    switch (left.m_case) {
    case Case::unknown:
        return true;
    case Case::ready:
        return left.m_media == right.m_media && sameAccount(left.m_integration, right.m_integration);
    case Case::sharing:
        return left.m_upload == right.m_upload;
    case Case::shared:
        return sameLink(left.m_link, right.m_link);
    }
    return false;
}

std::shared_ptr<SharingController> SharingController::make(MediaCenter::ItemPtr media, std::shared_ptr<persist::Integration> integration,
    std::shared_ptr<persist::Sharing> sharing, std::shared_ptr<SharingCenter> center)
{
    std::shared_ptr<SharingController> controller(new SharingController(std::move(media), std::move(integration), std::move(sharing), std::move(center)));
    controller->updateState();
    return controller;
}

SharingController::SharingController(MediaCenter::ItemPtr media, std::shared_ptr<persist::Integration> integration,
    std::shared_ptr<persist::Sharing> sharing, std::shared_ptr<SharingCenter> center)
    : m_media(std::move(media))
    , m_integration(std::move(integration))
    , m_sharing(std::move(sharing))
    , m_center(std::move(center))
{
}

std::shared_ptr<SharingCenter> SharingController::center() const
{
    return m_center ? m_center : SharingCenter::defaultInstance();
}

void SharingController::setSharing(std::shared_ptr<persist::Sharing> sharing)
{
    m_sharing = std::move(sharing);
    updateState();
}

void SharingController::updateState()
{
    if (m_sharing) {
        setState(State::shared(m_sharing));
        return;
    }
    // An ended upload may still be listed for a moment: the center drops it on a
    // background queue. Taking it for a running one would leave the entry uploading.
    if (m_media && m_integration) {
        for (const auto& upload : center()->items()) {
            if (upload->media().item == m_media && upload->integration() == m_integration && !upload->state().isTerminated()) {
                setState(State::sharing(upload));
                return;
            }
        }
        setState(State::ready(m_media, m_integration));
        return;
    }
    setState(State::unknown());
}

void SharingController::setState(State state)
{
    if (state == m_state)
        return;
    auto composite = platform::reactive::CompositeDisposable::make();
    auto upload = state.upload();
    if (upload) {
        std::weak_ptr<SharingController> weakSelf = weak_from_this();
        composite->add(bindle::observe(upload->didFinish(), bindle::ObservationMode::ui, [weakSelf](const std::shared_ptr<persist::Sharing>& link) {
            if (auto self = weakSelf.lock())
                self->setSharing(link);
        }));
        auto ended = upload->didFail().map([](const SharingCenter::Item::Reason&) { return platform::reactive::Unit(); }).mergeWith(upload->didCancel());
        composite->add(bindle::observe(ended, bindle::ObservationMode::ui, [weakSelf](const platform::reactive::Unit&) {
            if (auto self = weakSelf.lock())
                self->updateState();
        }));
    }
    m_harkline = bindle::autodispose(composite);
    m_state = std::move(state);
    m_pipe.input.send(m_state);
    // An upload that ended before it was watched sends nothing more.
    if (upload && upload->state().isTerminated()) {
        auto const ended = upload->state();
        if (ended.isReady() && ended.sharing)
            setSharing(ended.sharing);
        else
            updateState();
    }
}

std::optional<integration::Service> SharingController::stateService() const
{
    switch (m_state.value()) {
    case State::Case::ready:
        return m_state.integration() ? m_state.integration()->service() : std::nullopt;
    case State::Case::sharing:
        return m_state.upload()->integration() ? m_state.upload()->integration()->service() : std::nullopt;
    case State::Case::shared:
        return m_state.link()->service();
    case State::Case::unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> SharingController::service() const
{
    auto service = stateService();
    return service ? std::optional<std::string>(service->name()) : std::nullopt;
}

std::optional<platform::ui::Image> SharingController::image() const
{
    auto service = stateService();
    if (!service)
        return std::nullopt;
    auto style = m_state.value() == State::Case::shared ? IntegrationImageFactory::Style::color : IntegrationImageFactory::Style::grey;
    return IntegrationImageFactory::make(service, style).construct();
}

void SharingController::share()
{
    if (m_state.value() != State::Case::ready)
        return;
    setState(State::sharing(center()->share(m_state.media(), m_state.integration())));
}

void SharingController::browse()
{
    if (m_state.value() != State::Case::shared)
        return;
    if (auto url = m_state.link()->url())
        platform::ui::Workspace::shared().open(QUrl(QString::fromStdString(*url)));
}

// ---- BoundSharingMenuItemModel ----

namespace {

SharingMenuItemModel::State menuState(const SharingController::State& state)
{
    switch (state.value()) {
    case SharingController::State::Case::ready:
        return SharingMenuItemModel::State::ready;
    case SharingController::State::Case::sharing:
        return SharingMenuItemModel::State::sharing;
    case SharingController::State::Case::shared:
        return SharingMenuItemModel::State::shared;
    case SharingController::State::Case::unknown:
        return SharingMenuItemModel::State::unknown;
    }
    return SharingMenuItemModel::State::unknown;
}

}

std::shared_ptr<BoundSharingMenuItemModel> BoundSharingMenuItemModel::make(std::shared_ptr<SharingController> controller)
{
    auto state = sturdel::Stored<State>::make(menuState(controller->state()));
    std::shared_ptr<BoundSharingMenuItemModel> model(new BoundSharingMenuItemModel(controller, state));
    std::weak_ptr<sturdel::Mutable<State>> weakState = state;
    model->m_harkline = bindle::autodispose(bindle::observe(controller->stateSignal(), std::nullopt, [weakState](const SharingController::State& changed) {
        if (auto value = weakState.lock())
            value->set(menuState(changed));
    }));
    return model;
}

BoundSharingMenuItemModel::BoundSharingMenuItemModel(std::shared_ptr<SharingController> controller, std::shared_ptr<sturdel::Mutable<State>> state)
    : SharingMenuItemModel(std::move(state),
          sturdel::Mutable<std::optional<std::string>>::make([controller] { return controller->service(); }, ignoreWrite<std::optional<std::string>>),
          sturdel::Mutable<std::optional<platform::ui::Image>>::make([controller] { return controller->image(); }, ignoreWrite<std::optional<platform::ui::Image>>))
    , m_controller(std::move(controller))
{
}

// ---- LibraryTableCellViewModel ----

LibraryTableCellViewModel::State LibraryTableCellViewModel::State::errored(Errors reasons)
{
    return State(Status::errored, std::move(reasons));
}

LibraryTableCellViewModel::State LibraryTableCellViewModel::State::from(const MediaCenter::Item::State& state)
{
    using Case = MediaCenter::Item::State::Case;
    switch (state.value()) {
    case Case::unknown:
        return unknown();
    case Case::processing:
        return processing();
    case Case::ready:
        return ready();
    case Case::transcoding:
        return transcoding();
    case Case::errored:
        return errored(state.reasons());
    }
    return unknown();
}

std::optional<LibraryTableCellViewModel::Behavior> LibraryTableCellViewModel::State::behavior() const
{
    if (m_status != Status::errored)
        return std::nullopt;
    if (m_reasons.size() == 1) {
        auto const* error = media::errorAs<MediaCenter::Item::Error>(m_reasons.front());
        if (error && error->kind() == MediaCenter::Item::Error::Kind::cannotImport) {
            auto const* inner = media::errorAs<ImportMediaCommand::Error>(error->reason());
            if (inner && inner->kind() == ImportMediaCommand::Error::Kind::cannotReadFile)
                return Behavior::showError;
        }
    }
    return Behavior::reportError;
}

bool LibraryTableCellViewModel::State::isFailedImport() const
{
    return m_status == Status::errored && std::any_of(m_reasons.begin(), m_reasons.end(), [](const std::exception_ptr& reason) {
        auto const* error = media::errorAs<MediaCenter::Item::Error>(reason);
        return error && error->kind() == MediaCenter::Item::Error::Kind::cannotImport;
    });
}

bool operator==(const LibraryTableCellViewModel::State& left, const LibraryTableCellViewModel::State& right)
{
    return left.m_status == right.m_status && left.m_reasons == right.m_reasons;
}

std::shared_ptr<LibraryTableCellViewModel> LibraryTableCellViewModel::make(Values values)
{
    return std::shared_ptr<LibraryTableCellViewModel>(new LibraryTableCellViewModel(std::move(values)));
}

LibraryTableCellViewModel::LibraryTableCellViewModel(Values values)
    : m_values(std::move(values))
{
    std::call_once(m_valuesOnce, [] { });
}

auto LibraryTableCellViewModel::values() const -> const Values&
{
    std::call_once(m_valuesOnce, [this] { m_values = makeValues(); });
    return m_values;
}

const AgoDateFormatter& LibraryTableCellViewModel::dateFormatter()
{
    static const AgoDateFormatter formatter;
    return formatter;
}

std::string LibraryTableCellViewModel::timestamp() const
{
    return dateFormatter().string(date());
}

void LibraryTableCellViewModel::rename(const std::string& name)
{
    setFilename(name);
}

template<typename Held>
std::shared_ptr<LibraryTableCellViewModel::Property<Held>> LibraryTableCellViewModel::reactive(const std::shared_ptr<sturdel::Mutable<Held>>& value,
    Relay<Held>& relay, Held (LibraryTableCellViewModel::*getter)() const, std::string name)
{
    // One relay per value: each relay observes its value for as long as the value lives.
    std::call_once(relay.once, [&] { relay.signal = bindle::wrapped<sturdel::Mutable<Held>, Held>(value)->signal(); });
    return bindle::property(shared_from_this(),
        bindle::PropertyAccessor<LibraryTableCellViewModel, Held>([getter](const LibraryTableCellViewModel& base) { return (base.*getter)(); }, name),
        *relay.signal);
}

auto LibraryTableCellViewModel::reactiveState() -> std::shared_ptr<Property<State>>
{
    return reactive(values().state, m_stateRelay, &LibraryTableCellViewModel::state, "state");
}

auto LibraryTableCellViewModel::reactiveImage() -> std::shared_ptr<Property<ImagePtr>>
{
    return reactive(values().image, m_imageRelay, &LibraryTableCellViewModel::image, "image");
}

auto LibraryTableCellViewModel::reactiveProgress() -> std::shared_ptr<Property<std::optional<double>>>
{
    return reactive(values().progress, m_progressRelay, &LibraryTableCellViewModel::progress, "progress");
}

auto LibraryTableCellViewModel::reactiveDuration() -> std::shared_ptr<Property<std::optional<double>>>
{
    return reactive(values().duration, m_durationRelay, &LibraryTableCellViewModel::duration, "duration");
}

auto LibraryTableCellViewModel::reactiveFileSize() -> std::shared_ptr<Property<std::optional<std::int64_t>>>
{
    return reactive(values().fileSize, m_fileSizeRelay, &LibraryTableCellViewModel::fileSize, "fileSize");
}

auto LibraryTableCellViewModel::reactiveSharings() -> std::shared_ptr<Property<Sharings>>
{
    return reactive(values().sharings, m_sharingsRelay, &LibraryTableCellViewModel::sharings, "sharings");
}

// ---- BoundLibraryTableCellViewModel ----

// Named, not anonymous: SharingFeed, a member class, holds these.
namespace detail {

// The sharing entries of one item: made on the main thread at the first read (they
// read the item's stored links) and made anew at each later change of the accounts.
struct SharingList {
    std::optional<LibraryTableCellViewModel::Sharings> list;
    std::weak_ptr<sturdel::Mutable<LibraryTableCellViewModel::Sharings>> value;
    std::weak_ptr<MediaCenter::Item> item;
    // Keeps the accounts' changes coming for as long as the entries live.
    std::shared_ptr<BoundLibraryTableCellViewModel::SharingFeed> feed;

    void update(const SharingCenter::Integrations& integrations, const std::shared_ptr<SharingCenter>& sharingCenter)
    {
        auto strongValue = value.lock();
        auto strongItem = item.lock();
        if (!strongValue || !strongItem)
            return;
        // Never read and nobody listening: the first read makes it.
        if (!list && strongValue->observationCount() == 0)
            return;
        list = BoundLibraryTableCellViewModel::makeSharings(strongItem, integrations, sharingCenter);
        strongValue->set(*list);
    }
};

}

class BoundLibraryTableCellViewModel::SharingFeed final : public std::enable_shared_from_this<SharingFeed> {
public:
    explicit SharingFeed(std::shared_ptr<SharingCenter> center)
        : m_center(std::move(center))
    {
    }

    const std::shared_ptr<SharingCenter>& center() const { return m_center; }

    void observe()
    {
        m_harkline = bindle::autodispose(bindle::observe(m_center->integrationsSignal(), bindle::ObservationMode::ui,
            [weakSelf = weak_from_this()](const SharingCenter::Integrations& integrations) {
                if (auto self = weakSelf.lock())
                    self->send(integrations);
            }));
    }

    // Cells may be made on any thread.
    void add(const std::shared_ptr<detail::SharingList>& list)
    {
        std::lock_guard lock(m_lock);
        // Lists of removed cells are dropped once they could make up half of the vector.
        if (m_lists.size() >= m_pruneAt) {
            std::erase_if(m_lists, [](const auto& weak) { return weak.expired(); });
            m_pruneAt = std::max<std::size_t>(16, m_lists.size() * 2);
        }
        m_lists.push_back(list);
    }

private:
    void send(const SharingCenter::Integrations& integrations)
    {
        // Read under the lock, updated outside it: an update's observers may make cells.
        std::vector<std::shared_ptr<detail::SharingList>> lists;
        {
            std::lock_guard lock(m_lock);
            lists.reserve(m_lists.size());
            for (const auto& weak : m_lists) {
                if (auto list = weak.lock())
                    lists.push_back(std::move(list));
            }
        }
        for (const auto& list : lists)
            list->update(integrations, m_center);
    }

    std::shared_ptr<SharingCenter> m_center;
    std::mutex m_lock;
    std::vector<std::weak_ptr<detail::SharingList>> m_lists;
    std::size_t m_pruneAt = 16;
    bindle::AutodisposablePtr m_harkline;
};

auto BoundLibraryTableCellViewModel::makeSharingFeed(std::shared_ptr<SharingCenter> sharingCenter) -> std::shared_ptr<SharingFeed>
{
    auto feed = std::make_shared<SharingFeed>(sharingCenter ? std::move(sharingCenter) : SharingCenter::defaultInstance());
    feed->observe();
    return feed;
}

std::shared_ptr<BoundLibraryTableCellViewModel> BoundLibraryTableCellViewModel::make(MediaCenter::ItemPtr item, std::shared_ptr<MediaCenter> center,
    std::shared_ptr<SharingCenter> sharingCenter)
{
    return make(std::move(item), std::move(center), makeSharingFeed(std::move(sharingCenter)));
}

std::shared_ptr<BoundLibraryTableCellViewModel> BoundLibraryTableCellViewModel::make(MediaCenter::ItemPtr item, std::shared_ptr<MediaCenter> center,
    const std::shared_ptr<SharingFeed>& feed)
{
    return std::shared_ptr<BoundLibraryTableCellViewModel>(new BoundLibraryTableCellViewModel(std::move(item), std::move(center), feed));
}

BoundLibraryTableCellViewModel::BoundLibraryTableCellViewModel(MediaCenter::ItemPtr item, std::shared_ptr<MediaCenter> center,
    std::shared_ptr<SharingFeed> feed)
    : m_media(std::move(item))
    , m_center(std::move(center))
    , m_feed(std::move(feed))
{
}

auto BoundLibraryTableCellViewModel::makeValues() const -> Values
{
    auto const& item = m_media;
    auto const& feed = m_feed;
    auto const& sharingCenter = feed->center();
    using Item = MediaCenter::Item;
    Values values;
    values.state = following<State>(
        item, [](const Item& item) { return item.state(); }, [](Item& item) { return item.reactiveState()->signal(); },
        [](const Item::State& state) { return State::from(state); });
    // Read when asked for, so making the list loads no stored thumbnail.
    values.image = following<ImagePtr>(
        item, [](const Item& item) { return item.image(); }, [](Item& item) { return item.reactiveImage()->signal(); }, same<ImagePtr>);
    values.filename = following<std::optional<std::string>>(
        item, [](const Item& item) { return item.filename(); }, [](Item& item) { return item.reactiveFilename()->signal(); },
        same<std::optional<std::string>>);
    values.progress = following<std::optional<double>>(
        item, [](const Item& item) { return item.progress(); }, [](Item& item) { return item.reactiveProgress()->signal(); },
        same<std::optional<double>>);
    values.date = sturdel::Mutable<Date>::make(
        [item] {
            internal::assertMainThread();
            auto model = item->model();
            return model ? model->date() : std::chrono::system_clock::now();
        },
        ignoreWrite<Date>);
    values.duration = following<std::optional<double>>(
        item, [](const Item& item) { return item.duration(); }, [](Item& item) { return item.reactiveDuration()->signal(); },
        same<std::optional<double>>);
    values.fileSize = following<std::optional<std::int64_t>>(
        item, [](const Item& item) { return item.fileSize(); }, [](Item& item) { return item.reactiveFileSize()->signal(); },
        same<std::optional<std::int64_t>>);
    values.exportURL = sturdel::Mutable<std::optional<URL>>::make(
        [item] {
            internal::assertMainThread();
            return item->exportURL();
        },
        ignoreWrite<std::optional<URL>>);
    values.documentURL = sturdel::Mutable<std::optional<URL>>::make(
        [item] {
            internal::assertMainThread();
            return item->documentURL();
        },
        ignoreWrite<std::optional<URL>>);

    auto list = std::make_shared<detail::SharingList>();
    list->item = item;
    list->feed = feed;
    values.sharings = sturdel::Mutable<Sharings>::make(
        [list, item, sharingCenter] {
            internal::assertMainThread();
            if (!list->list)
                list->list = makeSharings(item, sharingCenter->integrations(), sharingCenter);
            return *list->list;
        },
        ignoreWrite<Sharings>);
    list->value = values.sharings;
    feed->add(list);

    return values;
}

std::shared_ptr<MediaCenter> BoundLibraryTableCellViewModel::mediaCenter() const
{
    return m_center ? m_center : MediaCenter::defaultInstance();
}

LibraryTableCellViewModel::Sharings BoundLibraryTableCellViewModel::makeSharings(const MediaCenter::ItemPtr& media,
    const SharingCenter::Integrations& integrations, const std::shared_ptr<SharingCenter>& center)
{
    auto model = media->model();
    auto links = model ? model->sharings() : std::vector<std::shared_ptr<persist::Sharing>>();
    std::vector<std::shared_ptr<persist::Integration>> linkAccounts;
    linkAccounts.reserve(links.size());
    for (const auto& link : links)
        linkAccounts.push_back(link->integration());
    Sharings result;
    for (const auto& account : integrations) {
        std::shared_ptr<persist::Sharing> taken;
        for (std::size_t index = 0; index < links.size(); ++index) {
            if (linkAccounts[index] && sameAccount(linkAccounts[index], account)) {
                taken = links[index];
                links.erase(links.begin() + static_cast<std::ptrdiff_t>(index));
                linkAccounts.erase(linkAccounts.begin() + static_cast<std::ptrdiff_t>(index));
                break;
            }
        }
        result.push_back(BoundSharingMenuItemModel::make(SharingController::make(media, account, taken, center)));
    }
    // The links of removed accounts, oldest first (a set has no order of its own).
    std::stable_sort(links.begin(), links.end(), [](const auto& left, const auto& right) {
        auto leftDate = left->date(), rightDate = right->date();
        if (!leftDate || !rightDate)
            return leftDate.has_value() && !rightDate.has_value();
        return *leftDate < *rightDate;
    });
    for (const auto& link : links)
        result.push_back(BoundSharingMenuItemModel::make(SharingController::make(nullptr, nullptr, link, center)));
    return result;
}

void BoundLibraryTableCellViewModel::rename(const std::string& name)
{
    m_media->rename(name);
}

void BoundLibraryTableCellViewModel::reveal()
{
    if (auto url = accessibleURL(exportURL()))
        platform::ui::Workspace::shared().activateFileViewerSelecting({ fileURL(*url) });
}

void BoundLibraryTableCellViewModel::edit()
{
    m_media->openEditor(nullptr);
}

void BoundLibraryTableCellViewModel::copy()
{
    if (auto url = accessibleURL(exportURL()))
        platform::ui::Pasteboard::general().writeFileURLs({ fileURL(*url) });
}

void BoundLibraryTableCellViewModel::deleteItem()
{
    mediaCenter()->remove(m_media);
}

void BoundLibraryTableCellViewModel::exportGIF()
{
    m_media->createExport(nullptr, MediaFormat::gif);
}

void BoundLibraryTableCellViewModel::exportMP4()
{
    m_media->createExport(nullptr, MediaFormat::mp4);
}

void BoundLibraryTableCellViewModel::exportMOV()
{
    m_media->createExport(nullptr, MediaFormat::mov);
}

void BoundLibraryTableCellViewModel::dismiss()
{
    m_media->dismissErrors(nullptr);
}

bool BoundLibraryTableCellViewModel::canRetry() const
{
    return m_media->canRetryProcessing();
}

void BoundLibraryTableCellViewModel::retry()
{
    m_media->retryProcessing();
}

auto BoundLibraryTableCellViewModel::accessibleURL(const std::optional<URL>& url) const -> std::optional<URL>
{
    return Preferences::general().accessibleURL(url);
}

bool BoundLibraryTableCellViewModel::isEqual(const LibraryTableCellViewModel& other) const
{
    if (auto const* bound = dynamic_cast<const BoundLibraryTableCellViewModel*>(&other))
        return bound->m_media == m_media;
    return this == &other;
}

// ---- LibraryTableViewModel ----

std::shared_ptr<LibraryTableViewModel> LibraryTableViewModel::make(std::shared_ptr<sturdel::Mutable<Content>> content)
{
    return std::shared_ptr<LibraryTableViewModel>(new LibraryTableViewModel(std::move(content)));
}

LibraryTableViewModel::LibraryTableViewModel(std::shared_ptr<sturdel::Mutable<Content>> content)
    : m_content(std::move(content))
{
}

std::shared_ptr<LibraryTableViewModel::ContentProperty> LibraryTableViewModel::reactiveContent()
{
    std::call_once(m_contentSignalOnce, [&] { m_contentSignal = bindle::wrapped<sturdel::Mutable<Content>, Content>(m_content)->signal(); });
    return bindle::property(shared_from_this(),
        bindle::PropertyAccessor<LibraryTableViewModel, Content>([](const LibraryTableViewModel& base) { return base.content(); }, std::string("content")),
        *m_contentSignal);
}

std::shared_ptr<LibraryTableCellViewModel> LibraryTableViewModel::objectValue(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= rowCount())
        return nullptr;
    return row(static_cast<std::size_t>(index));
}

std::optional<platform::ui::ObjectValue> LibraryTableViewModel::objectValue(platform::ui::TableView&, const platform::ui::TableColumn*, int row)
{
    auto cell = objectValue(row);
    if (!cell)
        return std::nullopt;
    return platform::ui::ObjectValue::make(std::move(cell));
}

LibraryTableViewModel::Content LibraryTableViewModel::subset(const Content& content, const Rows& rows)
{
    Content result;
    for (int row : rows) {
        if (row >= 0 && row < static_cast<int>(content.size()))
            result.push_back(content[static_cast<std::size_t>(row)]);
    }
    return result;
}

void LibraryTableViewModel::forEach(const Rows& rows, void (LibraryTableCellViewModel::*action)())
{
    for (const auto& cell : subset(content(), rows))
        ((*cell).*action)();
}

void LibraryTableViewModel::reveal(const Rows& rows)
{
    QList<QUrl> urls;
    for (const auto& cell : subset(content(), rows)) {
        if (auto url = cell->accessibleURL(cell->exportURL()))
            urls << fileURL(*url);
    }
    platform::ui::Workspace::shared().activateFileViewerSelecting(urls);
}

void LibraryTableViewModel::edit(const Rows& rows)
{
    forEach(rows, &LibraryTableCellViewModel::edit);
}

void LibraryTableViewModel::copy(const Rows& rows)
{
    QList<QUrl> urls;
    for (const auto& cell : subset(content(), rows)) {
        if (auto url = cell->accessibleURL(cell->exportURL()))
            urls << fileURL(*url);
    }
    platform::ui::Pasteboard::general().writeFileURLs(urls);
}

void LibraryTableViewModel::deleteRows(const Rows& rows)
{
    forEach(rows, &LibraryTableCellViewModel::deleteItem);
}

void LibraryTableViewModel::exportGIF(const Rows& rows)
{
    forEach(rows, &LibraryTableCellViewModel::exportGIF);
}

void LibraryTableViewModel::exportMP4(const Rows& rows)
{
    forEach(rows, &LibraryTableCellViewModel::exportMP4);
}

void LibraryTableViewModel::exportMOV(const Rows& rows)
{
    forEach(rows, &LibraryTableCellViewModel::exportMOV);
}

void LibraryTableViewModel::dismiss(const Rows& rows)
{
    forEach(rows, &LibraryTableCellViewModel::dismiss);
}

// ---- BoundLibraryTableViewModel ----

// The rows, changed on the main thread only: the center's list changes on any thread,
// and the table must read the same list its observers were last sent.
struct BoundLibraryTableViewModel::List {
    Content current;
    std::vector<MediaCenter::ItemPtr> items;
    platform::reactive::Signal<Content>::Pipe pipe = platform::reactive::Signal<Content>::pipe();
    std::weak_ptr<MediaCenter> center;
    // One for every cell of the list.
    std::shared_ptr<BoundLibraryTableCellViewModel::SharingFeed> sharingFeed;
    bindle::AutodisposablePtr harkline;

    void update(const MediaCenter::Items& next)
    {
        internal::assertMainThread();
        auto patch = CollectionDiff::patch(items, next);
        if (patch.empty())
            return;
        auto mediaCenter = center.lock();
        Content rows = current;
        for (const auto& change : patch) {
            auto const at = static_cast<std::ptrdiff_t>(change.index);
            if (change.isInsertion())
                rows.insert(rows.begin() + at, BoundLibraryTableCellViewModel::make(*change.element, mediaCenter, sharingFeed));
            else
                rows.erase(rows.begin() + at);
        }
        current = std::move(rows);
        items = next;
        pipe.input.send(current);
    }
};

std::shared_ptr<BoundLibraryTableViewModel> BoundLibraryTableViewModel::make(std::shared_ptr<MediaCenter> center, std::shared_ptr<SharingCenter> sharingCenter)
{
    internal::assertMainThread();
    if (!center)
        center = MediaCenter::defaultInstance();
    if (!sharingCenter)
        sharingCenter = SharingCenter::defaultInstance();
    auto list = std::make_shared<List>();
    list->center = center;
    list->sharingFeed = BoundLibraryTableCellViewModel::makeSharingFeed(std::move(sharingCenter));
    // Observed before the first read: a change between the two arrives after it and
    // diffs against it.
    list->harkline = bindle::autodispose(bindle::observe(center->itemsSignal(), bindle::ObservationMode::ui,
        [weakList = std::weak_ptr<List>(list)](const MediaCenter::Items& items) {
            if (auto strong = weakList.lock())
                strong->update(items);
        }));
    list->items = center->items();
    list->current.reserve(list->items.size());
    for (const auto& item : list->items)
        list->current.push_back(BoundLibraryTableCellViewModel::make(item, center, list->sharingFeed));
    auto content = sturdel::Mutable<Content>::make([list] { return list->current; }, ignoreWrite<Content>,
        [signal = list->pipe.output](sturdel::Observer<Content> observer) -> std::shared_ptr<sturdel::Disposable> {
            return bindle::toSturdel(bindle::observe(signal, std::nullopt, [observer = std::move(observer)](const Content& content) { observer(content); }));
        });
    return std::shared_ptr<BoundLibraryTableViewModel>(new BoundLibraryTableViewModel(std::move(center), std::move(list), std::move(content)));
}

BoundLibraryTableViewModel::BoundLibraryTableViewModel(std::shared_ptr<MediaCenter> center, std::shared_ptr<List> list,
    std::shared_ptr<sturdel::Mutable<Content>> content)
    : LibraryTableViewModel(std::move(content))
    , m_center(std::move(center))
    , m_list(std::move(list))
{
}

std::size_t BoundLibraryTableViewModel::rowCount() const
{
    return m_list->current.size();
}

std::shared_ptr<LibraryTableCellViewModel> BoundLibraryTableViewModel::row(std::size_t index) const
{
    return m_list->current[index];
}

void BoundLibraryTableViewModel::deleteRows(const Rows& rows)
{
    auto const rowsNow = content();
    auto const outside = std::any_of(rows.begin(), rows.end(), [&](int row) { return row < 0 || row >= static_cast<int>(rowsNow.size()); });
    if (outside) {
        internal::Logger::defaultInstance()->logError("Failed to perform table delete action because some indices were not found in the data source.");
        return;
    }
    MediaCenter::Items items;
    for (int row : rows) {
        if (auto bound = std::dynamic_pointer_cast<BoundLibraryTableCellViewModel>(rowsNow[static_cast<std::size_t>(row)]))
            items.push_back(bound->media());
    }
    m_center->remove(items);
}

}
