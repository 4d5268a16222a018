#pragma once

#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Window.hpp"

#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// The window that greets the first launch. One at a time: constructing it while its
// window is open gives the open one. It keeps its window's delegate alive, since a
// window holds its delegate weakly. Main thread only.
class WelcomeWindowController : public WindowController, public WelcomeStoryboardController, public SingletController {
    Q_OBJECT

public:
    std::shared_ptr<platform::ui::WindowDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<platform::ui::WindowDelegate> delegate) { m_delegate = std::move(delegate); }

protected:
    friend class platform::ui::WindowController;
    WelcomeWindowController() = default;

private:
    std::shared_ptr<platform::ui::WindowDelegate> m_delegate;
};

// Closing the welcome window, whichever way, records that the user was welcomed, so
// it is shown once.
class WelcomeWindowDelegate : public platform::ui::WindowDelegate {
public:
    void windowWillClose(platform::ui::Window& window) override;
};

// The welcome window's content: shows one slide at a time in `containerView` and moves
// between them with the slides' own animations. The slide buttons' actions
// "showNextSlide:" and "showPreviousSlide:" come here. Main thread only.
class WelcomeViewController : public platform::ui::ViewController, public WelcomeStoryboardController {
    Q_OBJECT

public:
    platform::ui::Outlet<QWidget> containerView { this, "containerView" };

    // Fixed at creation: the first slide, from the "welcome" storyboard.
    const std::vector<std::shared_ptr<platform::ui::ViewController>>& slides() const { return m_slides; }
    std::shared_ptr<platform::ui::ViewController> slide() const { return m_slide; }
    // The position of `slide` among `slides`; none without a slide or for one not listed.
    std::optional<std::size_t> slideIndex() const;
    bool isLastSlide() const;

    // On the last slide closes the window; otherwise moves one slide on.
    void showNextSlide(QObject* sender);
    void showPreviousSlide(QObject* sender);

    // Replaces the selected slide: the old one's items leave, the new one's arrive (only
    // while this view shows in a window). The same slide again changes nothing.
    void setSlide(std::shared_ptr<platform::ui::ViewController> slide);

protected:
    friend class platform::ui::ViewController;
    WelcomeViewController() = default;
    // Builds the slides, which a subclass may replace (tests) through `makeSlides`.
    void initialize() override;
    virtual std::vector<std::shared_ptr<platform::ui::ViewController>> makeSlides();
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void selectSlide(std::ptrdiff_t offset);
    void add(QWidget& view);
    void remove(QWidget* view);
    bool isShownInWindow();
    std::optional<std::size_t> indexOf(const std::shared_ptr<platform::ui::ViewController>& slide) const;

    std::vector<std::shared_ptr<platform::ui::ViewController>> m_slides;
    std::shared_ptr<platform::ui::ViewController> m_slide;
};

// The "welcome" storyboard's scenes: the window, its content and the first slide.
void addWelcomeScenes(platform::ui::Storyboard& storyboard);

}
