#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Harkline/Observer/Observer.hpp"

#include "Platform/Display/HotkeyService.hpp"
#include "Sturdel/Error.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harkline {

// System-wide hotkeys: each definition registers one key combination with the
// hotkey service while it is active and not ignored; the observer installs one
// handler with the service while it is active and calls the handler of the
// definition whose registration was pressed. Failures are never thrown: they are
// kept in `error()` of the definition or the observer, and the switch that failed
// keeps its old value. The observer owns its definitions; a definition
// unregisters its hotkey when it is released. Main thread only (checked on entry); no lock.
class HotkeyObserver : public AbstractObserver, public std::enable_shared_from_this<HotkeyObserver> {
public:
    using Service = platform::display::HotkeyService;

    struct Handler {
        class Definition;
    };
    using Definition = Handler::Definition;

    class Error : public sturdel::Error {
    public:
        enum class Kind { cannotInstallUPP, cannotUninstallUPP };
        explicit Error(Kind kind)
            : m_kind(kind)
        {
        }
        Kind kind() const { return m_kind; }
        std::string description() const override;
        std::string domain() const override { return "HotkeyObserver.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }
        friend bool operator==(const Error& a, const Error& b) { return a.m_kind == b.m_kind; }

    private:
        Kind m_kind;
    };

    // A null service means the X11 hotkey service of the process.
    static std::shared_ptr<HotkeyObserver> make(bool active = false, std::shared_ptr<Service> service = nullptr);
    ~HotkeyObserver() override;
    HotkeyObserver(const HotkeyObserver&) = delete;
    HotkeyObserver& operator=(const HotkeyObserver&) = delete;

    const std::shared_ptr<Service>& service() const { return m_service; }
    const std::vector<std::shared_ptr<Definition>>& definitions() const { return m_definitions; }
    HotkeyObserver& add(const std::shared_ptr<Definition>& definition);
    HotkeyObserver& add(const std::vector<std::shared_ptr<Definition>>& definitions);
    HotkeyObserver& remove(const std::shared_ptr<Definition>& definition);
    HotkeyObserver& remove(const std::vector<std::shared_ptr<Definition>>& definitions);

    void setActive(bool active) override;
    HotkeyObserver& activate(bool active = true);
    HotkeyObserver& deactivate();
    const std::optional<Error>& error() const { return m_error; }

    // Definitions made here use this observer's service.
    HotkeyObserver& add(KeyboardHotkey hotkey, std::function<void(KeyboardHotkey)> handler);
    HotkeyObserver& add(KeyboardHotkey hotkey, std::function<void()> handler);
    // Removes every definition whose hotkey has the same integer form.
    HotkeyObserver& remove(KeyboardHotkey hotkey);

private:
    explicit HotkeyObserver(std::shared_ptr<Service> service);
    void update(bool active);
    bool constructEventHandler();
    bool destructEventHandler();
    void dispatch(platform::display::HotkeyIdentifier identifier);

    std::shared_ptr<Service> m_service;
    std::optional<Service::Reference> m_eventHandlerReference;
    std::vector<std::shared_ptr<Definition>> m_definitions;
    std::optional<Error> m_error;
};

// One hotkey and its handler. Registered with the service exactly while active
// and not ignored; every registration takes a fresh identifier. Main thread only.
class HotkeyObserver::Handler::Definition : public ObserverHandlerDefinition {
public:
    class Error : public sturdel::Error {
    public:
        enum class Kind { cannotRegisterHotkey, cannotUnregisterHotkey, hotkeyAlreadyRegistered };
        Error(Kind kind, std::int32_t status = 0)
            : m_kind(kind)
            , m_status(status)
        {
        }
        Kind kind() const { return m_kind; }
        std::int32_t status() const { return m_status; }
        std::string description() const override;
        std::string domain() const override { return "HotkeyObserver.Handler.Definition.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }
        friend bool operator==(const Error& a, const Error& b)
        {
            return a.m_kind == b.m_kind && a.m_status == b.m_status;
        }

    private:
        Kind m_kind;
        std::int32_t m_status;
    };

    // A null service means the X11 hotkey service of the process.
    static std::shared_ptr<Definition> make(KeyboardHotkey hotkey, std::function<void(KeyboardHotkey)> handler,
        std::shared_ptr<Service> service = nullptr);
    static std::shared_ptr<Definition> make(KeyboardHotkey hotkey, std::function<void()> handler,
        std::shared_ptr<Service> service = nullptr);
    ~Definition() override;
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;

    KeyboardHotkey hotkey() const { return m_hotkey; }
    const std::function<void(KeyboardHotkey)>& handler() const { return m_handler; }
    const std::optional<platform::display::HotkeyIdentifier>& hotkeyIdentifier() const { return m_identifier; }
    const std::optional<Service::Reference>& hotkeyReference() const { return m_reference; }
    const std::optional<Error>& error() const { return m_error; }
    bool isActive() const override { return m_isActive; }
    Definition& activate(bool active = true);
    Definition& deactivate();
    bool isIgnored() const { return m_isIgnored; }
    Definition& ignore(bool ignored = true);
    Definition& unignore();

private:
    Definition(KeyboardHotkey hotkey, std::function<void(KeyboardHotkey)> handler, std::shared_ptr<Service> service);
    void update(bool active, bool ignored);
    std::optional<Error> registerEventHotkey();
    std::optional<Error> unregisterEventHotkey();

    KeyboardHotkey m_hotkey;
    std::function<void(KeyboardHotkey)> m_handler;
    std::shared_ptr<Service> m_service;
    std::optional<platform::display::HotkeyIdentifier> m_identifier;
    std::optional<Service::Reference> m_reference;
    std::optional<Error> m_error;
    bool m_isActive = false;
    bool m_isIgnored = false;
};

}
