#include "Tavro/Application/Application.Shortcut.hpp"

#include "Bindle/Notifications.hpp"
#include "Bindle/Observe.hpp"
#include "Harkline/Shortcut/ShortcutCenter.hpp"
#include "Internal/Preferences.hpp"
#include "Internal/Log/Loggable.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/RunLoopMode.hpp"
#include "Sturdel/Coded.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ScreenRecordingSession.hpp"
#include "Tavro/Command/Command.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include <typeinfo>

namespace tavro {

namespace {

using harkline::KeyboardHotkey;
using Coded = sturdel::Mutable<std::optional<KeyboardHotkey>>;

std::shared_ptr<Coded> coded(const Shortcut::Preference& preference)
{
    return sturdel::MutableCoded<std::optional<KeyboardHotkey>>::make(
        preference,
        [](const std::optional<KeyboardHotkey>& stored) -> std::optional<KeyboardHotkey> {
            if (!stored || stored->rawValue() == 0)
                return std::nullopt;
            return stored;
        },
        [](const std::optional<KeyboardHotkey>& hotkey) -> std::optional<KeyboardHotkey> { return hotkey.value_or(KeyboardHotkey(0)); });
}

}

Shortcut::Shortcut(std::optional<KeyboardHotkey> hotkey, Preference preference, std::shared_ptr<Coded> codedValue, std::shared_ptr<Command> command)
    : harkline::Shortcut(hotkey, false)
    , m_codedValue(std::move(codedValue))
    , m_originalValue(std::move(preference))
    , m_command(std::move(command))
{
}

std::shared_ptr<Shortcut> Shortcut::make(Preference preference, std::shared_ptr<Command> command)
{
    auto codedValue = coded(preference);
    std::shared_ptr<Shortcut> shortcut(new Shortcut(codedValue->get(), std::move(preference), codedValue, command));
    harkline::ShortcutCenter::defaultInstance()->update(shortcut);

    std::weak_ptr<Shortcut> weak = shortcut;
    shortcut->followPreference();
    // The shortcut may outlive the store it was made over (its observation would stay
    // with that store): it takes each new store's hotkey and listens there instead.
    shortcut->m_storeReplacements = bindle::autodispose(internal::Preferences::sharedReplacements().observeValues([weak](const auto&) {
        auto held = weak.lock();
        if (!held)
            return;
        held->followPreference();
        takeStoredHotkey(weak, held->m_codedValue->get());
    }));

    shortcut->observe([weak](const std::shared_ptr<harkline::Shortcut>&) {
        // Inside a modal run or a menu's own loop the press is left alone.
        if (platform::ui::mainRunLoopMode())
            return;
        if (auto held = weak.lock())
            held->m_command->async();
    });
    return shortcut;
}

void Shortcut::followPreference()
{
    std::weak_ptr<Shortcut> weak = std::static_pointer_cast<Shortcut>(shared_from_this());
    auto subscription = m_codedValue->observe([weak](const std::optional<KeyboardHotkey>& value) { takeStoredHotkey(weak, value); });
    m_harkline = subscription ? bindle::autodispose(platform::reactive::ActionDisposable::make([subscription] { subscription->dispose(); })) : nullptr;
}

void Shortcut::takeStoredHotkey(const std::weak_ptr<Shortcut>& weak, std::optional<KeyboardHotkey> value)
{
    // Preferences may be written, or replaced, on any thread; the hotkey changes only on
    // the main thread, where the shortcut center grabs keys.
    auto take = [weak, value] {
        auto held = weak.lock();
        if (held && held->hotkey() != value)
            held->setHotkey(value);
    };
    if (platform::foundation::MainQueue::isMainThread())
        take();
    else
        platform::foundation::MainQueue::async(std::move(take));
}

void Shortcut::setHotkey(std::optional<KeyboardHotkey> hotkey)
{
    harkline::Shortcut::setHotkey(hotkey);
    // A change that came from the preference finds it equal: nothing loops.
    if (m_codedValue->get() != this->hotkey())
        m_codedValue->set(this->hotkey());
}

const std::shared_ptr<Shortcut>& Shortcut::toggleAreaSelection()
{
    static const auto shortcut = make(Preferences::hotkey().toggleAreaSelection,
        std::make_shared<ToggleScreenRecordingSessionCommand>(vistrel::ScreenSelection::Mode::area, RecordingEnvironment::standard()));
    return shortcut;
}

const std::shared_ptr<Shortcut>& Shortcut::toggleWindowSelection()
{
    static const auto shortcut = make(Preferences::hotkey().toggleWindowSelection,
        std::make_shared<ToggleScreenRecordingSessionCommand>(vistrel::ScreenSelection::Mode::window, RecordingEnvironment::standard()));
    return shortcut;
}

const std::shared_ptr<Shortcut>& Shortcut::stopRecording()
{
    static const auto shortcut = make(Preferences::hotkey().stopRecording, std::make_shared<StopRecordingSessionCommand>(RecordingEnvironment::standard()));
    return shortcut;
}

namespace {

struct Event {
    std::shared_ptr<Shortcut> shortcut;
    KeyboardHotkey hotkey;
};

// The center's notifications of that name about the application's own shortcuts;
// others, and ones missing either value, are dropped.
template<class Handler>
platform::reactive::DisposablePtr follow(const std::shared_ptr<harkline::ShortcutCenter>& center, const std::string& name, Handler handler)
{
    return bindle::observe(bindle::notifications(center, name), std::nullopt, [handler](const platform::foundation::Notification& notification) {
        auto shortcutValue = notification.userInfo.find(harkline::ShortcutCenter::shortcutUserInfo);
        auto hotkeyValue = notification.userInfo.find(harkline::ShortcutCenter::hotkeyUserInfo);
        if (shortcutValue == notification.userInfo.end() || hotkeyValue == notification.userInfo.end())
            return;
        auto* base = std::any_cast<std::shared_ptr<harkline::Shortcut>>(&shortcutValue->second);
        auto* hotkey = std::any_cast<KeyboardHotkey>(&hotkeyValue->second);
        if (!base || !hotkey)
            return;
        auto shortcut = std::dynamic_pointer_cast<Shortcut>(*base);
        if (!shortcut)
            return;
        handler(Event {shortcut, *hotkey});
    });
}

std::string line(const char* start, const Event& event, const char* middle)
{
    const auto& command = *event.shortcut->command();
    return start + event.hotkey.description() + middle + internal::bareTypeName(typeid(command)) + " command.";
}

}

void startShortcutCenter(const std::shared_ptr<harkline::ShortcutCenter>& center, const std::shared_ptr<const RecordingEnvironment>& environment)
{
    auto logger = [] { return internal::Logger::defaultInstance(); };
    // Kept for the center's life: its notifications end with it.
    auto keep = [](platform::reactive::DisposablePtr subscription) {
        static auto* held = new std::vector<platform::reactive::DisposablePtr>;
        held->push_back(std::move(subscription));
    };
    keep(follow(center, harkline::ShortcutCenter::cannotRegisterShortcutNotification,
        [logger](const Event& event) { logger()->logWarning([&] { return line("Cannot enable ", event, " shortcut associated with "); }); }));
    keep(follow(center, harkline::ShortcutCenter::didRegisterShortcutNotification,
        [logger](const Event& event) { logger()->logInfo([&] { return line("Enabling ", event, " shortcut associated with "); }); }));
    keep(follow(center, harkline::ShortcutCenter::didUnregisterShortcutNotification,
        [logger](const Event& event) { logger()->logInfo([&] { return line("Disabling ", event, " shortcut associated with "); }); }));
    keep(follow(center, harkline::ShortcutCenter::willInvokeShortcutNotification,
        [logger](const Event& event) { logger()->logEvent([&] { return line("Pressed ", event, " hotkey associated with "); }); }));

    using Mode = vistrel::ScreenSelection::Mode;
    Shortcut::toggleAreaSelection()->setCommand(std::make_shared<ToggleScreenRecordingSessionCommand>(Mode::area, environment));
    Shortcut::toggleWindowSelection()->setCommand(std::make_shared<ToggleScreenRecordingSessionCommand>(Mode::window, environment));
    Shortcut::stopRecording()->setCommand(std::make_shared<StopRecordingSessionCommand>(environment));
    Shortcut::toggleAreaSelection()->setEnabled(true);
    Shortcut::toggleWindowSelection()->setEnabled(true);
    keep(environment->sessions->reactiveRecordingSession()->signal().observeValues(
        [](const vistrel::ScreenRecordingSessionManager::SessionPtr& session) { Shortcut::stopRecording()->setEnabled(session != nullptr); }));
}

}
