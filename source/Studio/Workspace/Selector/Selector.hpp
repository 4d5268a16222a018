#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Platform/Reactive/Signal.hpp"

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/UI/PlayerView.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Synchronized.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace platform::display {
struct Event;
}

namespace studio {

class SelectorUI;
class SelectorDelegate;
class SelectorKeyboardManager;
class SelectorMouseManager;

// The crop selection of the editor's workspace: a rectangle kept in the video's own
// coordinates (units of the video widget's intrinsic size), so it stays on the same
// pixels however the player is scaled; whether it can be edited; the gesture in
// progress. Every effective change is pushed to its two input managers and to its UI.
// Equal only to itself.
//
// Threads: main thread for every operation. The four cells share one lock that is
// never held across a call out; a setter compares, then stores, in two critical
// sections, which holds because only the main thread writes.
class Selector : public sturdel::Identifiable, public std::enable_shared_from_this<Selector> {
public:
    enum class Interaction { drag, resize };

    // A selection together with the UI that shows it.
    struct Selection {
        std::shared_ptr<SelectorUI> ui;
        petrin::Rect unscaled;

        // The rectangle in the selection widget's coordinates.
        petrin::Rect scaled() const;
        // The inverse of `scaled`; none without a UI, or while the video widget has no
        // width or height (its zero scale would give an infinite rectangle).
        static std::optional<Selection> make(std::shared_ptr<SelectorUI> ui, const petrin::Rect& scaled);

        friend bool operator==(const Selection& left, const Selection& right);
    };

    static std::shared_ptr<Selector> make();
    ~Selector();
    Selector(const Selector&) = delete;
    Selector& operator=(const Selector&) = delete;

    std::shared_ptr<SelectorUI> ui() const { return m_synchronized.ui.get(); }
    // Only another object counts as a change, even an equal one: a new UI re-pushes the state.
    void setUI(std::shared_ptr<SelectorUI> ui);
    bool isEnabled() const { return m_synchronized.isEnabled.get(); }
    void setEnabled(bool enabled);
    std::optional<Interaction> interaction() const { return m_synchronized.interaction.get(); }
    void setInteraction(std::optional<Interaction> interaction);
    // Unscaled.
    std::optional<petrin::Rect> selection() const { return m_synchronized.selection.get(); }
    void setSelection(std::optional<petrin::Rect> selection);

    std::shared_ptr<SelectorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SelectorDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::shared_ptr<SelectorKeyboardManager>& keyboardManager() const { return m_keyboardManager; }
    const std::shared_ptr<SelectorMouseManager>& mouseManager() const { return m_mouseManager; }

    platform::reactive::Signal<std::optional<Interaction>> interactionSignal() const { return m_pipe.interaction.output; }
    platform::reactive::Signal<std::optional<petrin::Rect>> selectionSignal() const { return m_pipe.selection.output; }

private:
    Selector();
    void update();

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<std::shared_ptr<SelectorUI>> ui { nullptr, lock() };
        sturdel::Atomic<bool> isEnabled { false, lock() };
        sturdel::Atomic<std::optional<Interaction>> interaction { std::nullopt, lock() };
        sturdel::Atomic<std::optional<petrin::Rect>> selection { std::nullopt, lock() };
    };
    struct Pipe {
        platform::reactive::Signal<bool>::Pipe isEnabled = platform::reactive::Signal<bool>::pipe();
        platform::reactive::Signal<std::optional<Interaction>>::Pipe interaction
            = platform::reactive::Signal<std::optional<Interaction>>::pipe();
        platform::reactive::Signal<std::optional<petrin::Rect>>::Pipe selection
            = platform::reactive::Signal<std::optional<petrin::Rect>>::pipe();
    };

    mutable Synchronized m_synchronized;
    Pipe m_pipe;
    std::shared_ptr<SelectorKeyboardManager> m_keyboardManager;
    std::shared_ptr<SelectorMouseManager> m_mouseManager;
    std::weak_ptr<SelectorDelegate> m_delegate;
};

// The widget that draws the selection and receives the mouse. The selector only
// writes; each write repaints.
class SelectorSelectionUI : public QWidget {
public:
    using QWidget::QWidget;

    const std::optional<Selector::Selection>& selection() const { return m_selection; }
    void setSelection(std::optional<Selector::Selection> selection);
    std::optional<Selector::Interaction> interaction() const { return m_interaction; }
    void setInteraction(std::optional<Selector::Interaction> interaction);

private:
    std::optional<Selector::Selection> m_selection;
    std::optional<Selector::Interaction> m_interaction;
};

// The widget that shows the video. Its geometry, parent, window and intrinsic size
// are all the selector reads.
class SelectorVideoUI : public platform::ui::PlayerView {
public:
    using platform::ui::PlayerView::PlayerView;
    // The size of the video shown, the unit of the unscaled coordinates.
    virtual QSizeF intrinsicContentSize() const = 0;
};

// Answers the keys pressed in the selector's window and the double click that resets.
class SelectorDelegate {
public:
    virtual ~SelectorDelegate() = default;
    // True when the key was handled; the event is then consumed.
    virtual bool keyDown(Selector& selector, const platform::display::Event& event) = 0;
    virtual void reset() = 0;
};

// The selection widget and the video widget of one selector. Equal when both widgets are.
class SelectorUI {
public:
    SelectorUI(SelectorSelectionUI* selection, SelectorVideoUI* video);

    SelectorSelectionUI* selection() const { return m_selection; }
    SelectorVideoUI* video() const { return m_video; }
    // The top-level widget that holds both; none when either is in none or they differ.
    QWidget* window() const;

    friend bool operator==(const SelectorUI& left, const SelectorUI& right)
    {
        return left.m_selection == right.m_selection && left.m_video == right.m_video;
    }

private:
    QPointer<SelectorSelectionUI> m_selection;
    QPointer<SelectorVideoUI> m_video;
};

// `point` of widget `from` in the coordinates of widget `to`.
QPointF convertPoint(const QPointF& point, const QWidget& from, const QWidget& to);
// The same for a rectangle, through its two corners.
petrin::Rect convertRect(const petrin::Rect& rect, const QWidget& from, const QWidget& to);

}
