#pragma once

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Sturdel/Atomic.hpp"

#include <QString>
#include <QWidget>

#include <map>
#include <memory>

namespace motari {
class Layer;
}

namespace tavro {

// A view controller that does not perform a segue again while the controller it
// showed last time under that identifier (a popover, a sheet) still lives. Main
// thread only; the record of shown controllers has a lock of its own.
class ViewController : public platform::ui::ViewController {
    Q_OBJECT

public:
    bool shouldPerformSegue(const QString& identifier, QObject* sender) override;
    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;
    void dismiss(const std::shared_ptr<platform::ui::ViewController>& child) override;

protected:
    ViewController() = default;

private:
    using Destinations = std::map<QString, std::weak_ptr<platform::ui::ViewController>>;
    sturdel::Atomic<Destinations> m_segueDestinations;
};

// A view that can let the mouse through to what lies behind it (its children too),
// and that gets its layer as soon as it wants one.
class View : public QWidget {
    Q_OBJECT

public:
    explicit View(QWidget* parent = nullptr);

    bool ignoresMouseEvents() const { return testAttribute(Qt::WA_TransparentForMouseEvents); }
    void setIgnoresMouseEvents(bool ignores) { setAttribute(Qt::WA_TransparentForMouseEvents, ignores); }
    bool wantsLayer() const { return m_wantsLayer; }
    // True attaches a layer at once unless the view has one; false keeps a layer it has.
    void setWantsLayer(bool wants);

protected:
    // The layer the view gets when it wants one; by default a plain layer attached to it.
    virtual std::shared_ptr<motari::Layer> makeBackingLayer();

private:
    bool m_wantsLayer = false;
};

// Whether something other than `view` (or its descendants) receives a press at
// `windowPoint` of the view's window: another view covers it, it lies outside, or the
// view has no window of ours or that window no content view.
bool overlapTest(const QWidget& view, QPoint windowPoint);

// Runs `block` with the view's effective appearance current and restores the current
// appearance after it, also when the block changed it or threw.
template<class Block>
auto appearance(const QWidget& view, Block&& block)
{
    platform::ui::Appearance::Scope scope(platform::ui::effectiveAppearance(&view));
    return std::forward<Block>(block)();
}

}
