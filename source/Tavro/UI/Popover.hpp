#pragma once

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/UI/Popover.hpp"

#include <QWidget>

#include <memory>

namespace tavro {

class LibraryViewController;

// The window that shows `popover`'s content: the window of its content controller's
// view; none without a content controller.
QWidget* popoverWindow(const platform::ui::Popover& popover);

// Sends once each time `popover` is about to show ("NSPopoverWillShowNotification" of
// that very popover), on the posting thread; completes when the popover is destroyed.
platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> willShowSignal(const std::shared_ptr<platform::ui::Popover>& popover);

// The popover of the tray item: one library controller, built with the popover and
// kept for the whole run, so closing and showing again keeps its views and its open
// panels. The platform popover lets go of its content at every close, so the library
// is put back as soon as it closes. At every show its window is identified as
// "library" (object name and WM_WINDOW_ROLE). Main thread only.
class LibraryPopover : public platform::ui::Popover {
    Q_OBJECT

public:
    static std::shared_ptr<LibraryPopover> make();

    // The library the popover was built with.
    const std::shared_ptr<LibraryViewController>& libraryViewController() const { return m_library; }

    // Opens the library's import panel when the content is the library and its panel
    // controller exists; otherwise nothing.
    void openImportPanel();

protected:
    LibraryPopover() = default;

private:
    void setUp();

    std::shared_ptr<LibraryViewController> m_library;
    std::shared_ptr<platform::reactive::Disposable> m_willShow;
};

}
