#pragma once

#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.hpp"

#include "Platform/UI/TextField.hpp"

#include <QPointF>
#include <QPointer>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QKeyEvent;

namespace tavro {

// A label-like text of the toolset: borderless, no background, one line, centred, in
// the secondary label colour and the small label font; neither editable nor
// selectable until a scene sets "isEditable" or "isSelectable". Main thread only.
class ScreenSelectorToolsetTextFieldItem : public ScreenSelectorToolsetItemView {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool isEditable READ isEditable WRITE setEditable)
    Q_PROPERTY(bool isSelectable READ isSelectable WRITE setSelectable)

public:
    using ScreenSelectorToolsetItemView::ScreenSelectorToolsetItemView;

    void initialize() override;

    // The inner field while it lives.
    platform::ui::TextField* textField() const { return m_textField; }

    virtual QString text() const;
    virtual void setText(const QString& text);
    bool isEditable() const;
    void setEditable(bool editable);
    bool isSelectable() const;
    void setSelectable(bool selectable);

    QString accessibilityRole() const override { return QStringLiteral("AXTextField"); }

protected:
    QHBoxLayout* fieldLayout() const { return m_layout; }
    bool event(QEvent* event) override;

private:
    void applyTextColor();

    QPointer<platform::ui::TextField> m_textField;
    QHBoxLayout* m_layout = nullptr;
};

// A text of numbers that the up and down arrow keys step while its field has the
// keyboard focus: by 1, by 10 with Shift or Caps Lock, never below 0. The text is
// always made from the values; what the user types is never read back. A step sends
// the item's action to its target. Main thread only.
class ScreenSelectorStepperToolsetTextFieldItem : public ScreenSelectorToolsetTextFieldItem {
    Q_OBJECT

public:
    using ScreenSelectorToolsetTextFieldItem::ScreenSelectorToolsetTextFieldItem;

    void initialize() override;

    // The numbers shown, one per capture group of `regex()`; empty while there is no value.
    virtual std::vector<double> values() const = 0;
    // Ignored unless it holds one number per group.
    virtual void setValues(const std::vector<double>& values) = 0;
    // The whole text, one capture group per value.
    virtual QRegularExpression regex() const = 0;

    // The nearest integer (halves away from zero) in decimal, a minus sign when
    // negative, no grouping. A value that is not finite is "0"; one beyond the 64-bit
    // range is clamped to it.
    static QString format(double value);

    // Steps for the key, as the Up and Down keys do in the field; false (nothing
    // changed) when the key is not the item's to handle.
    bool performKeyEquivalent(QKeyEvent& event);

    // Where this item reads Caps Lock (Qt's modifiers never carry it); none: the
    // keyboard's XKB lock state.
    void setCapsLockSource(std::function<bool()> source) { m_capsLockSource = std::move(source); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shows the text made from the values. A field being worked in keeps its caret in
    // the number it was in, as far from that number's end as before, so later keys
    // step the same number; an unchanged text is left alone.
    void showText(const QString& text);

private:
    bool isCapsLockOn() const;

    std::function<bool()> m_capsLockSource;
};

// The selection's origin: "@x,y", "@0,0" once none is written; nothing before the
// first write. Writes of `text` are ignored.
class ScreenSelectorLocationToolsetTextFieldItem : public ScreenSelectorStepperToolsetTextFieldItem {
    Q_OBJECT

public:
    using ScreenSelectorStepperToolsetTextFieldItem::ScreenSelectorStepperToolsetTextFieldItem;

    const std::optional<QPointF>& location() const { return m_location; }
    void setLocation(std::optional<QPointF> location);

    std::vector<double> values() const override;
    void setValues(const std::vector<double>& values) override;
    QRegularExpression regex() const override;
    void setText(const QString& text) override;

private:
    std::optional<QPointF> m_location;
};

// The selection's size: "w×h" (U+00D7), "0×0" once none is written. Writes of
// `text` are ignored.
class ScreenSelectorSizeToolsetTextFieldItem : public ScreenSelectorStepperToolsetTextFieldItem {
    Q_OBJECT

public:
    using ScreenSelectorStepperToolsetTextFieldItem::ScreenSelectorStepperToolsetTextFieldItem;

    const std::optional<QSizeF>& size() const { return m_size; }
    void setSize(std::optional<QSizeF> size);

    std::vector<double> values() const override;
    void setValues(const std::vector<double>& values) override;
    QRegularExpression regex() const override;
    void setText(const QString& text) override;

private:
    std::optional<QSizeF> m_size;
};

// A window owner's name: 5 points from either edge, in a font larger than the
// system's by as much as the small font is smaller. Main thread only.
class ScreenSelectorNameToolsetTextFieldItem : public ScreenSelectorToolsetTextFieldItem {
    Q_OBJECT

public:
    using ScreenSelectorToolsetTextFieldItem::ScreenSelectorToolsetTextFieldItem;

    static constexpr int margin = 5;

    void initialize() override;
};

}
