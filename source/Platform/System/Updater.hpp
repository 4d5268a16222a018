#pragma once

#include "Platform/Reactive/Scheduler.hpp"
#include "Sturdel/Error.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace platform::system {

// Rewrites the two version texts an offer shows ("2.7.0+12" and the running one).
class UpdaterVersionDisplay {
public:
    virtual ~UpdaterVersionDisplay() = default;
    virtual void format(std::string& newVersion, std::string& currentVersion) = 0;
};

// Why a check ended without an answer.
class UpdaterError final : public sturdel::Error {
public:
    enum class Kind {
        transport = 0,     // the feed could not be reached (refused, TLS, timeout, insecure address)
        status = 1,        // the feed answered with a status other than 200
        invalidFeed = 2,   // the answer is not a feed of releases
        unknownVersion = 3, // the running version is not known or not a version
    };

    UpdaterError(Kind kind, std::string description)
        : m_kind(kind)
        , m_description(std::move(description))
    {
    }

    Kind kind() const { return m_kind; }
    std::string description() const override { return m_description; }
    std::string domain() const override { return "Updater.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
    std::string m_description;
};

// What the updater asks its delegate; every answer has a default.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // Asked before every check; false skips it without a word.
    virtual bool mayCheckForUpdates() { return true; }
    // The feed's address; the feed base when not answered.
    virtual std::optional<std::string> feedURLString() { return std::nullopt; }
    virtual void didAbort(const sturdel::Error&) { }
    // None shows the texts as the feed and the build give them.
    virtual std::shared_ptr<UpdaterVersionDisplay> versionDisplay() { return nullptr; }
};

// A newer release, its texts already formatted by the delegate's display.
struct UpdateOffer {
    std::string newVersion;
    std::string currentVersion;
    std::string downloadURL; // https
};

// Where the updater's answers appear; the application installs its alerts.
class UpdaterUserInterface {
public:
    virtual ~UpdaterUserInterface() = default;
    virtual void showUpdateAvailable(const std::string& applicationName, const UpdateOffer& offer) = 0;
    virtual void showUpToDate(const std::string& applicationName) = 0;
    virtual void showCheckFailed(const std::string& description) = 0;
    virtual void showUnavailable() = 0;
};

// Checks a release feed for a newer version and offers its download page; nothing is
// ever downloaded or run here. The feed is JSON:
//   {"releases":[{"version":"2.7.0+12","url":"https://…","prerelease":false}]}
// The newest release above the running version (semantic precedence, then build) is
// offered; releases marked as pre-releases only when the feed address asks for them
// ("prereleases=true"). With an empty feed base no request leaves. Main thread only;
// replies come back on the main queue.
class Updater {
public:
    static Updater& shared();
    static std::unique_ptr<Updater> make();
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    std::shared_ptr<UpdaterDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UpdaterDelegate> delegate) { m_delegate = std::move(delegate); }
    void setUserInterface(std::shared_ptr<UpdaterUserInterface> interface) { m_userInterface = std::move(interface); }

    // The build's feed address (TAVRO_UPDATE_FEED_URL), before any query; replaceable (tests).
    const std::string& feedBase() const { return m_feedBase; }
    void setFeedBase(std::string base) { m_feedBase = std::move(base); }
    // The running version's text ("2.6.1+345") and the name the texts give the program.
    const std::string& currentVersion() const { return m_currentVersion; }
    void setCurrentVersion(std::string version) { m_currentVersion = std::move(version); }
    const std::string& applicationName() const { return m_applicationName; }
    void setApplicationName(std::string name) { m_applicationName = std::move(name); }

    std::chrono::milliseconds updateCheckInterval() const { return m_interval; }
    void setUpdateCheckInterval(std::chrono::milliseconds interval);
    // A timer checks in the background once per interval while on.
    bool automaticallyChecksForUpdates() const { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool automatic);
    // Where that timer runs: the main queue unless replaced (tests). Main thread only.
    void setScheduler(platform::reactive::DateSchedulerPtr scheduler);

    // Silent unless a newer release is found.
    void checkForUpdatesInBackground() { check(false); }
    // The user asked: every outcome is shown, "up to date" and failures too.
    void checkForUpdates(QObject* sender);
    // Whether a check's request is under way; false again once its answer is handled,
    // shown or not.
    bool isChecking() const;

private:
    Updater();
    void check(bool userInitiated);
    void finish(const std::string& url, int status, const std::optional<std::string>& body,
                const std::optional<std::string>& transportError);
    void abort(const UpdaterError& error);
    void reschedule();
    void scheduleNextCheck();

    struct State;
    std::shared_ptr<State> m_state;
    std::weak_ptr<UpdaterDelegate> m_delegate;
    std::shared_ptr<UpdaterUserInterface> m_userInterface;
    std::string m_feedBase;
    std::string m_currentVersion;
    std::string m_applicationName = "Tavro 2";
    std::chrono::milliseconds m_interval { std::chrono::hours(24) };
    bool m_automatic = false;
    platform::reactive::DateSchedulerPtr m_scheduler;
    platform::reactive::DisposablePtr m_timer;
};

}
