#pragma once

#include "Media/Mediator.hpp"
#include "Media/Reader/Reader.hpp"
#include "Media/Reader/SourceInfo.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"
#include "Sturdel/WeakAtomic.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace media {

// The object from which a reader's samples are pulled. A concrete output installs
// `read` in its `Output::Mediator`; reads run under the owning reader's mediator lock.
// Threads: any. The output's own non-recursive lock guards its reader link and progress.
class Output : public std::enable_shared_from_this<Output> {
public:
    class Mediator final : public media::Mediator, public ResultRun<Mediator> {
    public:
        static std::shared_ptr<Mediator> make() { return std::shared_ptr<Mediator>(new Mediator()); }

        // The output this mediator serves, set when the output is initialized.
        std::weak_ptr<Output> owner;
        // The next sample, none when nothing is available; may throw.
        std::function<SampleBufferPtr()> read;

        // Runs `block` through the owning reader's mediator; nothing runs (false)
        // when the output or its reader is gone.
        bool run(const std::function<void()>& block);
        using ResultRun<Mediator>::run;

    private:
        Mediator() = default;
    };

    class Source final : public OutputSource {
    public:
        explicit Source(std::shared_ptr<const OutputSourceInfo> info) : m_info(std::move(info)) { }
        static std::shared_ptr<Source> make(std::shared_ptr<const OutputSourceInfo> info) { return std::make_shared<Source>(std::move(info)); }
        std::shared_ptr<const OutputSourceInfo> info() const override { return m_info; }

    private:
        std::shared_ptr<const OutputSourceInfo> m_info;
    };

    using ProgressProperty = bindle::PropertyProxy<Output, double>;

    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const std::shared_ptr<Mediator>& mediator() const { return m_mediator; }
    const std::shared_ptr<OutputSource>& source() const { return m_source; }

    // The owning reader while it lives.
    std::shared_ptr<Reader> reader() const { return m_synchronized.reader.get(); }
    // True only while the reader lives and is reading.
    bool isReadable() const;
    double progress() const { return m_synchronized.progress.get(); }

    SampleBufferPtr read();

    std::shared_ptr<ProgressProperty> reactiveProgress();

protected:
    Output(std::shared_ptr<Mediator> mediator, std::shared_ptr<OutputSource> source);

    // Makes this output its mediator's owner. The owning reader's `initialize()` calls
    // it too, so a subclass need not; calling it again changes nothing.
    void initialize();

private:
    friend class Reader;

    void synchronizeProgress(double value);
    void progressWith(const SampleBufferPtr& sample);

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::WeakAtomic<Reader> reader { nullptr, lock() };
        sturdel::Atomic<double> progress { 0.0, lock() };
    };

    std::shared_ptr<Mediator> m_mediator;
    mutable Synchronized m_synchronized;
    platform::reactive::Signal<double>::Pipe m_progressPipe = platform::reactive::Signal<double>::pipe();
    std::shared_ptr<OutputSource> m_source;
};

}
