#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Window.hpp"

class QPushButton;

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// The dialog that asks for an output folder when none is usable. At most one lives; it
// keeps itself alive until its window closes. For now a plain window: a line of text,
// OK and Cancel. OK ends a modal run of this window with 1, Cancel with 0; outside a
// modal run either closes the window. Main thread only.
class OutputDirectoryWindowController : public WindowController, public MainStoryboardController, public SingletController {
    Q_OBJECT

public:
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    friend class platform::ui::WindowController;
    OutputDirectoryWindowController() = default;
    void loadWindow() override;
    // Centres the window over its parent (or its screen) as it is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void end(platform::ui::ModalResponse response);

    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

// Adds the dialog's scene to the "main" storyboard.
void addOutputDirectoryScenes(platform::ui::Storyboard& storyboard);

}
