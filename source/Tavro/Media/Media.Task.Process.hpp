#pragma once

#include "Tavro/Media/Media.Task.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Media/Provider/Provider.hpp"
#include "Sturdel/Error.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// Follows the provider of a recording or an import as one media task: the task's
// state and progress mirror the provider's, and a provider that still has to run
// (an import) is started from the shared media-task queue.
//
// Any thread. Every change of the task's state is decided and made under the task's
// own (recursive) mutex, after a look at the current state, so a provider report
// racing `cancel()` cannot move an ended task again: such a late report is dropped.
// The task's signals go out on the reporting thread while that mutex is held; an
// observer may call back into the task on that thread.
class MediaProcessTask final : public MediaTask {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { providerFailed };
        // The provider failed without saying why.
        static Error providerFailed() { return Error(); }
        Kind kind() const { return Kind::providerFailed; }
        std::string description() const override { return "providerFailed"; }
        std::string domain() const override { return "Tavro.MediaProcessTask.Error"; }
        std::int64_t code() const override { return 0; }
    };

    // The task follows `provider` from here on: a provider already providing makes it
    // running before this returns. `queueing` is where the provider's start is queued.
    static std::shared_ptr<MediaProcessTask> make(std::shared_ptr<media::URLProvider> provider, MediaTaskQueueing queueing = {});

    std::string typeDescription() const override { return "Tavro.MediaProcessTask"; }

    // The provider's file, copied when the task was made.
    const std::filesystem::path& url() const { return m_url; }
    const std::shared_ptr<media::URLProvider>& provider() const { return m_provider; }

    // When ready: running at once, then the provider is started from the queue (unless
    // the task is gone or has ended by then). Otherwise nothing.
    void start() override;
    // Unless ended: cancelled, then the provider is cancelled.
    void cancel() override;
    // The provider's clean-up (a recording's temporary movie goes).
    using MediaTask::cleanup;
    void cleanup();

private:
    friend class internal::Task;

    enum class Report { start, finish, cancel, fail };

    MediaProcessTask(std::shared_ptr<media::URLProvider> provider, MediaTaskQueueing queueing);
    static std::string_view reportName(Report report);

    void observeProvider();
    void follow(media::Provider::State providerState);
    // Makes one transition when the current state allows it; false when it was dropped.
    bool report(Report report, std::exception_ptr error = nullptr);

    std::recursive_mutex m_reportMutex;
    // Both observations of the provider, ended with the task.
    bindle::AutodisposablePtr m_harkline;
    const std::shared_ptr<media::URLProvider> m_provider;
    const std::filesystem::path m_url;
};

}
