#pragma once

#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.hpp"

#include "Tavro/UI/Component/Component.Button.hpp"
#include "Vistrel/Screen/Screen.Selection.Aspect.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/Responder.hpp"

#include <QPointer>

#include <optional>

namespace tavro {

// The aspect button's layout: the lock and its word 3 points apart, the lock one
// point higher than the centred group puts it, so it sits on the word's line.
class ScreenSelectorToolsetAspectButtonCell : public ButtonCell {
    Q_OBJECT

public:
    ScreenSelectorToolsetAspectButtonCell();

    QRectF imageRect(const QRectF& bounds) const override;
};

// The lock of the area selection: "Fixed" with a closed lock or "Open" with an open
// one. A click flips it and stores it as the selection aspect preference, then sends
// the item's action to its target. Each time the item comes into another window it
// takes the stored value. Main thread only.
class ScreenSelectorToolsetAspectItem : public ScreenSelectorToolsetItemView, public platform::ui::Responder {
    Q_OBJECT

public:
    using Aspect = std::optional<vistrel::ScreenSelectionAspect>;

    explicit ScreenSelectorToolsetAspectItem(QWidget* parent = nullptr);
    ~ScreenSelectorToolsetAspectItem() override;

    void initialize() override;

    platform::ui::Button* button() const { return m_button; }

    const Aspect& aspect() const { return m_aspect; }
    // A write of the value shown rebuilds nothing.
    void setAspect(Aspect aspect);

    // How often the title and image were built, for checks that nothing is redone.
    int updates() const { return m_updates; }

    QString accessibilityRole() const override { return QStringLiteral("AXButton"); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setButton(platform::ui::Button* button);
    void update();
    void toggle();
    void handleButtonAction(QObject* sender);
    // The item's window (or an ancestor's parent) may have changed: watch the new
    // chain and, in another window, read the stored aspect.
    void windowMayHaveChanged();
    void readStoredAspect();

    QPointer<platform::ui::Button> m_button;
    Aspect m_aspect;
    QPointer<QWidget> m_window;
    std::vector<QPointer<QWidget>> m_watched;
    int m_updates = 0;
};

}
