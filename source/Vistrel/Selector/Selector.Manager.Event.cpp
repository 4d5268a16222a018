#include "Vistrel/Selector/Selector.Manager.Event.hpp"

#include "Vistrel/Selector/Selector.UI.hpp"
#include "Vistrel/Vistrel.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <string>

namespace vistrel {

namespace {

constexpr std::uint64_t backgroundEventMask = 0x1FC01CFE;
constexpr std::uint64_t eventCaptureMask = 0x3FC01CFE;

// Sees every event of the application and passes on those the window system sent.
class DispatchFilter final : public QObject {
public:
    explicit DispatchFilter(platform::reactive::Signal<int>::ObserverType input) : m_input(std::move(input)) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->spontaneous())
            m_input.send(static_cast<int>(event->type()));
        return QObject::eventFilter(watched, event);
    }

private:
    platform::reactive::Signal<int>::ObserverType m_input;
};

struct Dispatch {
    platform::reactive::Signal<int>::Pipe pipe = platform::reactive::Signal<int>::pipe();
    bool installed = false;
    std::mutex mutex;
};

Dispatch& dispatch()
{
    static auto* instance = new Dispatch;
    return *instance;
}

}

// One cell from switching the capture on to switching it off: the last result of
// the calls, shared with the re-arm handler. Main thread.
struct ScreenSelectorEventManager::Errors {
    bool logged = false;
    // While the grab fails, no new attempt before `retryAt`.
    bool captureFailed = false;
    std::chrono::steady_clock::time_point retryAt {};
    // Whether the capture was had at least once, and the last code of a failing one.
    bool captured = false;
    Secret::Error captureCode = 0;
    bool waitLogged = false;

    void store(Secret::Error result)
    {
        if (result == 0 || logged)
            return;
        logged = true;
        logError([result] { return failureLine(result); });
    }

    // A capture refused is most often another client's grab still held (the hotkey's
    // key, a tray menu) that ends a moment later, and a re-arm then succeeds: that is
    // no failure. Only a capture never had while the selector was up is one, told as
    // it goes off.
    void storeCapture(Secret::Error result)
    {
        if (result == 0) {
            captured = true;
            return;
        }
        captureCode = result;
        if (!captured && !waitLogged) {
            waitLogged = true;
            logInfo([result] { return "ScreenSelectorEventManager waits for another grab of the input to end (code: " + std::to_string(result) + ")."; });
        }
    }

    void switchedOff()
    {
        if (!captured && captureCode != 0)
            store(captureCode);
    }

    static std::string failureLine(Secret::Error result)
    {
        return "ScreenSelectorEventManager failed to configure event handling with code: " + std::to_string(result);
    }
};

platform::reactive::Signal<int> ScreenSelectorEventManager::didSendEvent()
{
    auto& d = dispatch();
    std::lock_guard guard(d.mutex);
    if (!d.installed) {
        if (auto* application = QCoreApplication::instance()) {
            application->installEventFilter(new DispatchFilter(d.pipe.input));
            d.installed = true;
        }
    }
    return d.pipe.output;
}

std::shared_ptr<ScreenSelectorEventManager> ScreenSelectorEventManager::defaultInstance()
{
    static auto* instance = new std::shared_ptr<ScreenSelectorEventManager>(make());
    return *instance;
}

std::shared_ptr<ScreenSelectorEventManager> ScreenSelectorEventManager::make(Clock clock)
{
    if (!clock)
        clock = [] { return std::chrono::steady_clock::now(); };
    return std::shared_ptr<ScreenSelectorEventManager>(new ScreenSelectorEventManager(std::move(clock)));
}

std::vector<ScreenSelectorEventManager::SelectorPtr> ScreenSelectorEventManager::selectors() const
{
    std::lock_guard guard(m_selectorsMutex);
    return m_selectors;
}

bool ScreenSelectorEventManager::contains(const SelectorPtr& selector) const
{
    std::lock_guard guard(m_selectorsMutex);
    return std::find(m_selectors.begin(), m_selectors.end(), selector) != m_selectors.end();
}

void ScreenSelectorEventManager::insert(const SelectorPtr& selector)
{
    auto next = selectors();
    if (std::find(next.begin(), next.end(), selector) == next.end())
        next.push_back(selector);
    setSelectors(std::move(next));
}

void ScreenSelectorEventManager::remove(const SelectorPtr& selector)
{
    auto next = selectors();
    std::erase(next, selector);
    setSelectors(std::move(next));
}

void ScreenSelectorEventManager::setSelectors(std::vector<SelectorPtr> selectors)
{
    std::vector<SelectorPtr> previous;
    {
        std::lock_guard guard(m_selectorsMutex);
        previous = std::exchange(m_selectors, selectors);
    }
    auto sorted = [](std::vector<SelectorPtr> list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    };
    if (sorted(previous) == sorted(selectors))
        return;
    configure(!selectors.empty());
}

void ScreenSelectorEventManager::configure(bool on)
{
    const auto connection = Secret::MainConnectionID()();
    if (!m_errors)
        m_errors = std::make_shared<Errors>();
    auto errors = m_errors;
    bindle::AutodisposablePtr subscription;
    if (!on) {
        m_errors = nullptr;
        errors->switchedOff();
        errors->store(Secret::SetBackgroundEventMask()(connection, 0));
        errors->store(Secret::SetEventCapture()(connection, 0, 0, 1));
        errors->store(Secret::SetConnectionProperty()(connection, connection, Secret::kSetsCursorInBackground(), false));
    } else {
        auto capture = [connection, errors, clock = m_clock](std::int64_t mode) {
            const auto result = Secret::SetEventCapture()(connection, 0, eventCaptureMask, mode);
            errors->storeCapture(result);
            errors->captureFailed = result != 0;
            if (errors->captureFailed)
                errors->retryAt = clock() + retryInterval;
        };
        subscription = bindle::autodispose(didSendEvent().observeValues([capture, errors, clock = m_clock](int) {
            // A grab held succeeds again without a word to the server; one that
            // failed is asked again only now and then.
            if (errors->captureFailed && clock() < errors->retryAt)
                return;
            capture(1);
        }));
        errors->store(Secret::SetBackgroundEventMask()(connection, backgroundEventMask));
        capture(3);
        errors->store(Secret::SetConnectionProperty()(connection, connection, Secret::kSetsCursorInBackground(), true));
    }
    bindle::AutodisposablePtr replaced;
    {
        std::lock_guard guard(m_harklineMutex);
        replaced = std::exchange(m_harkline, std::move(subscription));
    }
}

}
