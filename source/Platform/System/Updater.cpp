#include "Platform/System/Updater.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SemanticVersion.hpp"
#include "Platform/Network/HttpClient.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"

#include <QUrl>
#include <QUrlQuery>

#include <charconv>

#ifndef TAVRO_UPDATE_FEED_URL
#define TAVRO_UPDATE_FEED_URL ""
#endif

namespace platform::system {

using platform::foundation::SemanticVersion;

namespace {

struct Release {
    SemanticVersion version;
    std::string text;
    std::string url;
};

// Build metadata orders numerically when both are numbers, else as text; none first.
int compareBuilds(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a == b)
        return 0;
    if (!a || !b)
        return a ? 1 : -1;
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    auto [leftEnd, leftError] = std::from_chars(a->data(), a->data() + a->size(), left);
    auto [rightEnd, rightError] = std::from_chars(b->data(), b->data() + b->size(), right);
    if (leftError == std::errc() && rightError == std::errc() && leftEnd == a->data() + a->size() && rightEnd == b->data() + b->size())
        return left < right ? -1 : (left > right ? 1 : 0);
    return *a < *b ? -1 : 1;
}

bool isNewer(const SemanticVersion& candidate, const SemanticVersion& than)
{
    auto order = candidate <=> than;
    if (order != 0)
        return order > 0;
    return compareBuilds(candidate.build, than.build) > 0;
}

bool asksForPrereleases(const std::string& url)
{
    return QUrlQuery(QUrl(QString::fromStdString(url))).queryItemValue("prereleases") == "true";
}

}

struct Updater::State {
    Updater* owner = nullptr;
    bool inFlight = false;
    bool userInitiated = false;
};

Updater& Updater::shared()
{
    static auto updater = make();
    return *updater;
}

std::unique_ptr<Updater> Updater::make()
{
    return std::unique_ptr<Updater>(new Updater());
}

Updater::Updater()
    : m_state(std::make_shared<State>())
    , m_feedBase(TAVRO_UPDATE_FEED_URL)
    , m_scheduler(platform::reactive::QueueScheduler::main())
{
    m_state->owner = this;
}

Updater::~Updater()
{
    m_state->owner = nullptr;
    if (m_timer)
        m_timer->dispose();
}

void Updater::setScheduler(platform::reactive::DateSchedulerPtr scheduler)
{
    m_scheduler = scheduler ? std::move(scheduler) : platform::reactive::QueueScheduler::main();
    reschedule();
}

void Updater::setUpdateCheckInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
    reschedule();
}

void Updater::setAutomaticallyChecksForUpdates(bool automatic)
{
    m_automatic = automatic;
    reschedule();
}

void Updater::reschedule()
{
    if (m_timer)
        m_timer->dispose();
    m_timer.reset();
    if (!m_automatic || m_interval.count() <= 0)
        return;
    scheduleNextCheck();
}

void Updater::scheduleNextCheck()
{
    // The next tick is due an interval after this one, however long the check takes.
    std::weak_ptr<State> state = m_state;
    m_timer = m_scheduler->scheduleAfter(m_interval, [state] {
        auto alive = state.lock();
        if (!alive || !alive->owner)
            return;
        alive->owner->scheduleNextCheck();
        alive->owner->checkForUpdatesInBackground();
    });
}

void Updater::checkForUpdates(QObject*)
{
    check(true);
}

bool Updater::isChecking() const
{
    return m_state->inFlight;
}

void Updater::check(bool userInitiated)
{
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->mayCheckForUpdates())
        return;
    if (m_feedBase.empty()) {
        if (userInitiated && m_userInterface)
            m_userInterface->showUnavailable();
        return;
    }
    if (m_state->inFlight) {
        // One request at a time; a user's check shows the answer of the one under way.
        m_state->userInitiated = m_state->userInitiated || userInitiated;
        return;
    }
    std::string url = m_feedBase;
    if (delegate) {
        if (auto answered = delegate->feedURLString())
            url = *answered;
    }
    m_state->inFlight = true;
    m_state->userInitiated = userInitiated;
    std::weak_ptr<State> state = m_state;
    // TLS stays verified and plain http is refused except to loopback: the client's rules.
    auto request = platform::network::HttpClient::shared().request(platform::network::Method::get, url);
    request->response([state, url](const platform::network::HttpResponse& response) {
        auto alive = state.lock();
        if (!alive || !alive->owner)
            return;
        std::optional<std::string> transportError;
        if (response.error)
            transportError = response.error->description();
        alive->owner->finish(url, response.status, response.body, transportError);
    });
}

void Updater::abort(const UpdaterError& error)
{
    auto userInitiated = m_state->userInitiated;
    if (auto delegate = m_delegate.lock())
        delegate->didAbort(error);
    if (userInitiated && m_userInterface)
        m_userInterface->showCheckFailed(error.description());
}

void Updater::finish(const std::string& url, int status, const std::optional<std::string>& body,
                     const std::optional<std::string>& transportError)
{
    m_state->inFlight = false;
    if (transportError)
        return abort(UpdaterError(UpdaterError::Kind::transport, "The update feed could not be reached: " + *transportError));
    if (status != 200)
        return abort(UpdaterError(UpdaterError::Kind::status, "The update feed answered with status " + std::to_string(status) + "."));
    auto feed = platform::network::json::parse(body);
    auto releases = feed.is_object() ? feed.find("releases") : feed.end();
    if (!feed.is_object() || releases == feed.end() || !releases->is_array())
        return abort(UpdaterError(UpdaterError::Kind::invalidFeed, "The update feed is not a list of releases."));

    SemanticVersion current;
    try {
        current = SemanticVersion::parse(m_currentVersion, SemanticVersion::Mode::lenient);
    } catch (const std::exception&) {
        return abort(UpdaterError(UpdaterError::Kind::unknownVersion, "The running version \"" + m_currentVersion + "\" is not a version."));
    }

    bool prereleases = asksForPrereleases(url);
    std::optional<Release> newest;
    for (const auto& entry : *releases) {
        if (!entry.is_object())
            continue;
        auto text = platform::network::json::stringAt(entry, { "version" });
        auto link = platform::network::json::stringAt(entry, { "url" });
        if (!text || !link)
            continue;
        // The page is handed to the desktop's browser: only a secure web address.
        auto page = QUrl(QString::fromStdString(*link), QUrl::StrictMode);
        if (!page.isValid() || page.scheme() != "https" || page.host().isEmpty())
            continue;
        SemanticVersion version;
        try {
            version = SemanticVersion::parse(*text, SemanticVersion::Mode::lenient);
        } catch (const std::exception&) {
            continue;
        }
        auto marked = entry.find("prerelease");
        bool isPrerelease = version.prerelease.has_value() || (marked != entry.end() && marked->is_boolean() && marked->get<bool>());
        if (isPrerelease && !prereleases)
            continue;
        if (!isNewer(version, current) || (newest && !isNewer(version, newest->version)))
            continue;
        newest = Release { version, *text, *link };
    }

    auto userInitiated = m_state->userInitiated;
    if (!newest) {
        if (userInitiated && m_userInterface)
            m_userInterface->showUpToDate(m_applicationName);
        return;
    }
    UpdateOffer offer { newest->text, m_currentVersion, newest->url };
    if (auto delegate = m_delegate.lock()) {
        if (auto display = delegate->versionDisplay())
            display->format(offer.newVersion, offer.currentVersion);
    }
    if (m_userInterface)
        m_userInterface->showUpdateAvailable(m_applicationName, offer);
}

}
