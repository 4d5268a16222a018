#pragma once

#include "Platform/UI/Forward.hpp"

#include <QEventLoop>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

using ModalResponse = int;
namespace modalResponse {
inline constexpr ModalResponse OK = 1;
inline constexpr ModalResponse cancel = 0;
inline constexpr ModalResponse stop = -1000;
inline constexpr ModalResponse abort = -1001;
inline constexpr ModalResponse continueRun = -1002;
}

struct ApplicationDelegate {
    virtual ~ApplicationDelegate() = default;
};

// The application object over the QApplication: the live windows, key and main
// windows, activation and modal runs. Modal runs are a stack of nested event loops;
// a stop ends the innermost run not already stopped, and its caller reads the code.
// Main thread only.
class Application {
public:
    static Application& shared();

    // Live windows, oldest first.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;
    std::shared_ptr<Window> mainWindow() const;
    // The window of the innermost modal run, null outside any.
    std::shared_ptr<Window> modalWindow() const;
    void activate(bool ignoringOtherApps);

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    void beep();
    // Replaces what beep does (tests count beeps); an empty hook restores the default.
    void setBeepHook(std::function<void()> hook) { m_beepHook = std::move(hook); }

    // Orders `window` in application-modal and runs until a stop; the window's
    // modality is restored afterwards. Closing the window without a stop aborts.
    ModalResponse runModal(const std::shared_ptr<Window>& window);
    void stopModal() { stopModal(modalResponse::stop); }
    void stopModal(ModalResponse code);
    void abortModal() { stopModal(modalResponse::abort); }

private:
    friend class Window;
    Application() = default;
    void windowCreated(Window* window);
    void windowDestroyed(Window* window);
    void windowClosed(Window* window);

    struct ModalRun {
        QEventLoop* loop;
        std::weak_ptr<Window> window;
        Window* identity;
        bool stopped = false;
    };
    ModalRun* innermostRun();

    std::vector<Window*> m_windows;
    std::vector<std::unique_ptr<ModalRun>> m_runs;
    std::weak_ptr<ApplicationDelegate> m_delegate;
    std::function<void()> m_beepHook;
};

}
