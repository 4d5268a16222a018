#include "Platform/UI/ModalPanel.hpp"

#include "Platform/UI/MainThread.hpp"

namespace platform::ui {

ModalResponse ModalPanel::runModal()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto self = shared();
    auto response = Application::shared().runModal(self);
    orderOut(nullptr);
    return response;
}

void ModalPanel::beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(ModalResponse)> completion)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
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
