#pragma once

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"

#include <functional>
#include <memory>

namespace platform::ui {

// A window that ends with a response, run either as one of the application's modal
// runs or as a sheet of another window (open panels, alerts). Main thread only.
class ModalPanel : public Window {
    Q_OBJECT

public:
    // Centred over its parent window, or on the screen with the pointer without one.
    ModalResponse runModal();
    // Window-modal, transient for `window`; the completion runs once with the response.
    void beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(ModalResponse)> completion);

protected:
    ModalPanel() = default;
    // Ends the run or sheet with `response` and orders the panel out.
    void finish(ModalResponse response);
};

}
