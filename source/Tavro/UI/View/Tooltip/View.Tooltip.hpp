#pragma once

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/Popover.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.hpp"

#include <QColor>
#include <QLabel>

#include <memory>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// A label whose text colour is its own: the vibrant popover background re-colours the
// texts of its subtree, but not these. Main thread only.
class NonVibrantTextField : public QLabel {
    Q_OBJECT

public:
    explicit NonVibrantTextField(QWidget* parent = nullptr);

    bool allowsVibrancy() const { return false; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(QColor color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTextColor();
    QColor m_textColor;
};

// The base of the small popovers that explain something once. It learns its popover
// from the popover's delegate callbacks, closes it on "close:", and puts the focus on
// `firstResponder` as it appears. Built by the "tooltip" storyboard under its class
// name. Main thread only.
class TooltipViewController : public ViewController, public TooltipStoryboardController, public platform::ui::PopoverDelegate {
    Q_OBJECT

public:
    ~TooltipViewController() override;

    // The control that gets the focus when the tip is about to show; none focuses the
    // window itself.
    platform::ui::Outlet<QWidget> firstResponder { this, "firstResponder" };

    // Closes the popover that shows the tip, when there still is one.
    void close(QObject* sender);
    std::shared_ptr<platform::ui::Popover> popover() const { return m_popover.lock(); }

    void popoverWillShow(const platform::foundation::Notification& notification) override;
    void popoverDidShow(const platform::foundation::Notification& notification) override;
    void popoverWillClose(const platform::foundation::Notification& notification) override;
    void popoverDidClose(const platform::foundation::Notification& notification) override;

    using CloseSignal = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>;
    // Sends once after each popoverDidClose callback; completes with the controller.
    CloseSignal popoverDidCloseSignal() const { return m_didClose.output; }

protected:
    TooltipViewController();
    void viewWillAppear() override;

private:
    void record(const platform::foundation::Notification& notification);

    std::weak_ptr<platform::ui::Popover> m_popover;
    CloseSignal::Pipe m_didClose;
};

// The value-less signal sent after each time `tip`'s popover closed.
inline TooltipViewController::CloseSignal popoverDidCloseSignal(const TooltipViewController& tip)
{
    return tip.popoverDidCloseSignal();
}

// Adds the scenes of the three tips to the "tooltip" storyboard.
void registerTooltipScenes(platform::ui::Storyboard& storyboard);

}
