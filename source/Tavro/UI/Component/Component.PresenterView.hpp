#pragma once

#include <QWidget>

#include <memory>

namespace platform::ui {
class ViewController;
}

namespace tavro {

// Shows the view of one controller at a time, filling the presenter. The presenter
// keeps the presented controller alive until the next one, but makes it no child of
// any controller. Main thread only.
class PresenterView : public QWidget {
    Q_OBJECT

public:
    using Controller = std::shared_ptr<platform::ui::ViewController>;

    explicit PresenterView(QWidget* parent = nullptr);

    const Controller& present() const { return m_present; }
    // Hides the previous controller's view, then shows the new one's; the same
    // controller again is hidden and shown again.
    void setPresent(Controller controller);

    // QWidget's own show and hide stay reachable beside the controller ones.
    using QWidget::hide;
    using QWidget::show;

    // Takes the controller's view out when this presenter holds it.
    virtual void hide(const Controller& controller);
    // Adds the controller's view filling the presenter, running its appearance hooks.
    virtual void show(const Controller& controller);

private:
    Controller m_present;
};

}
