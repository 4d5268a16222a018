#pragma once

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Window.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tavro {

// Paints a themed window's title-bar strip from the current theme: the
// "windowTitleBarActiveColor" asset while its window is key or full screen, else
// "windowTitleBarInactiveColor". A QColor fills the bounds, a Gradient runs from the
// top edge to the bottom one, anything else paints nothing. Main thread only.
class TitlebarBackgroundView : public QWidget {
    Q_OBJECT

public:
    explicit TitlebarBackgroundView(QWidget* parent = nullptr);

    // What paintEvent draws, into any painter over `bounds`.
    void draw(QPainter& painter, QRect bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A window whose title-bar strip is painted by the theme where the window offers one
// (`titlebarContainerView` and `titlebarView`). Windows the window manager decorates
// offer none and keep the manager's title bar. Made through `make`, which sets up the
// strip once the window is complete. Main thread only.
class ThemeWindow : public platform::ui::Window {
    Q_OBJECT

public:
    template<class T = ThemeWindow, class... Arguments>
    static std::shared_ptr<T> make(QRect contentRect, unsigned style, Arguments&&... arguments)
    {
        auto window = platform::ui::Window::make<T>(contentRect, style, std::forward<Arguments>(arguments)...);
        window->initSubviews();
        return window;
    }
    ~ThemeWindow() override;

    // The view painting the strip; null when the window offers none.
    TitlebarBackgroundView* titlebarBackgroundView() const { return m_background; }

protected:
    friend class platform::ui::Window;
    ThemeWindow() = default;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initSubviews();
    void enforceVibrantDark();

    QPointer<QWidget> m_container;
    QPointer<TitlebarBackgroundView> m_background;
    platform::reactive::DisposablePtr m_keyObservation;
    QMetaObject::Connection m_appearanceObservation;
};

}
