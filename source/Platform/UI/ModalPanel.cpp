#include "Platform/UI/ModalPanel.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QGuiApplication>

namespace platform::ui {

namespace {

// A panel of no title of its own (an alert) is named after the program in taskbars
// and the window manager's title bar.
void nameAfterApplicationWhenUntitled(Window& panel)
{
    if (panel.title().isEmpty())
        panel.setTitle(QGuiApplication::applicationDisplayName());
}

}

ModalResponse ModalPanel::runModal()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto self = shared();
    nameAfterApplicationWhenUntitled(*this);
    // Over the window it belongs to, else where the user looks: the pointer's screen.
    centerOver(parentWindow().get());
    auto response = Application::shared().runModal(self);
    orderOut(nullptr);
    return response;
}

void ModalPanel::beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(ModalResponse)> completion)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    nameAfterApplicationWhenUntitled(*this);
    window->beginSheet(shared(), [completion = std::move(completion)](int code) {
        if (completion)
            completion(code);
    });
}

void ModalPanel::finish(ModalResponse response)
{
    auto self = shared();
    if (auto parent = sheetParent()) {
        parent->endSheet(self, response);
        return;
    }
    if (Application::shared().modalWindow() == self)
        Application::shared().stopModal(response);
    orderOut(nullptr);
}

}
