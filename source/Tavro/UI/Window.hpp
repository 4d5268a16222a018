#pragma once

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"

#include <memory>
#include <optional>

namespace tavro {

// A window controller whose visibility can be set, and which runs its window as an
// application-modal dialog over a parent, leaving it afterwards as visible or hidden
// as it was, unless it closed during the run: then it stays closed. "Has a window"
// means one is loaded. Main thread only.
class WindowController : public platform::ui::WindowController {
    Q_OBJECT

public:
    bool isVisible();
    // Equal to the reading: nothing. True shows the window; false closes the
    // controller and orders its window out.
    void setVisible(bool visible);
    // Null without a window.
    std::optional<platform::ui::ModalResponse> showModalWindow(const std::shared_ptr<platform::ui::Window>& parent);
};

// A window that moves a child belonging to another parent instead of sharing it.
class Window : public platform::ui::Window {
    Q_OBJECT

public:
    void addChildWindow(const std::shared_ptr<platform::ui::Window>& child, platform::ui::ChildOrdering ordering) override;

protected:
    friend class platform::ui::Window;
    Window() = default;
};

// A dialog: no title shown, dragged by its background, and keeping its delegate alive
// (a window's own delegate reference is weak).
class DialogWindow : public platform::ui::Window {
    Q_OBJECT

public:
    bool canBecomeKey() const override { return true; }
    bool canBecomeMain() const override { return true; }
    std::shared_ptr<platform::ui::WindowDelegate> delegatee() const { return m_delegatee; }
    void setDelegatee(std::shared_ptr<platform::ui::WindowDelegate> delegate);

protected:
    friend class platform::ui::Window;
    DialogWindow();

private:
    std::shared_ptr<platform::ui::WindowDelegate> m_delegatee;
};

// Opens sheets one title bar lower than proposed, below a dialog's hidden title.
struct DialogWindowDelegate : platform::ui::WindowDelegate {
    QRect willPositionSheet(platform::ui::Window& window, platform::ui::Window& sheet, QRect proposed) override;
};

// Whether the window keeps the dock icon (the tray's visible-window policy): shown or
// miniaturised, and titled.
bool isDockable(const platform::ui::Window& window);

}
