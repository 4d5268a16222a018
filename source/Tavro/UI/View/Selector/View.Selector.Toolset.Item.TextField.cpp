#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.TextField.hpp"

#include "Harkline/Keyboard/KeyboardKey.hpp"
#include "Harkline/Keyboard/KeyboardModifier.hpp"
#include "Platform/Display/CurrentInput.hpp"
#include "Platform/Display/Event.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Font.hpp"
#include "Vistrel/Selector/Selector.UI.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavro {

using harkline::KeyboardKey;
using harkline::KeyboardModifier;

void ScreenSelectorToolsetTextFieldItem::initialize()
{
    auto* field = new platform::ui::TextField(this);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(field, 1, Qt::AlignVCenter);
    field->setBordered(false);
    field->setEditable(false);
    field->setSelectable(false);
    field->setDrawsBackground(false);
    field->setAlignment(Qt::AlignCenter);
    field->setFont(platform::ui::Font::labelFont(platform::ui::Font::smallSystemFontSize()));
    // A QLineEdit is one line already; no frame leaves the text its whole height.
    field->setTextMargins(0, 0, 0, 0);
    m_textField = field;
    applyTextColor();
}

void ScreenSelectorToolsetTextFieldItem::applyTextColor()
{
    if (m_textField)
        m_textField->setTextColor(platform::ui::systemColor(platform::ui::SystemColor::secondaryLabel,
            platform::ui::effectiveAppearance(this)));
}

bool ScreenSelectorToolsetTextFieldItem::event(QEvent* event)
{
    bool const handled = ScreenSelectorToolsetItemView::event(event);
    if (event->type() == QEvent::PaletteChange)
        applyTextColor();
    return handled;
}

QString ScreenSelectorToolsetTextFieldItem::text() const
{
    return m_textField ? m_textField->text() : QString();
}

void ScreenSelectorToolsetTextFieldItem::setText(const QString& text)
{
    if (m_textField)
        m_textField->setText(text);
}

bool ScreenSelectorToolsetTextFieldItem::isEditable() const
{
    return m_textField && m_textField->isEditable();
}

void ScreenSelectorToolsetTextFieldItem::setEditable(bool editable)
{
    if (m_textField)
        m_textField->setEditable(editable);
}

bool ScreenSelectorToolsetTextFieldItem::isSelectable() const
{
    return m_textField && m_textField->isSelectable();
}

void ScreenSelectorToolsetTextFieldItem::setSelectable(bool selectable)
{
    if (m_textField)
        m_textField->setSelectable(selectable);
}

bool ScreenSelectorStepperToolsetTextFieldItem::isCapsLockOn() const
{
    return m_capsLockSource ? m_capsLockSource() : platform::display::isCapsLockOn();
}

void ScreenSelectorStepperToolsetTextFieldItem::initialize()
{
    ScreenSelectorToolsetTextFieldItem::initialize();
    if (auto* field = textField())
        field->installEventFilter(this);
}

QString ScreenSelectorStepperToolsetTextFieldItem::format(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // 2^63 is the first double past the range; everything below it rounds inside it.
    constexpr double limit = 9223372036854775808.0;
    std::int64_t whole;
    if (value >= limit)
        whole = std::numeric_limits<std::int64_t>::max();
    else if (value < -limit)
        whole = std::numeric_limits<std::int64_t>::min();
    else
        whole = static_cast<std::int64_t>(std::round(value));
    return QString::number(whole);
}

bool ScreenSelectorStepperToolsetTextFieldItem::eventFilter(QObject* watched, QEvent* event)
{
    // A click starts editing: the field needs the keyboard, which the selector's windows
    // otherwise never take.
    if (watched == textField() && event->type() == QEvent::MouseButtonPress) {
        if (auto* window = dynamic_cast<vistrel::ScreenSelectorWindow*>(textField()->window()))
            window->takeKeyboardFocus();
    }
    if (watched == textField() && event->type() == QEvent::KeyPress && performKeyEquivalent(static_cast<QKeyEvent&>(*event))) {
        event->accept();
        return true;
    }
    return ScreenSelectorToolsetTextFieldItem::eventFilter(watched, event);
}

bool ScreenSelectorStepperToolsetTextFieldItem::performKeyEquivalent(QKeyEvent& keyEvent)
{
    auto numbers = values();
    platform::display::Event event;
    if (!platform::display::eventFromQEvent(keyEvent, event, textField()))
        return false;
    auto const key = KeyboardKey::fromEvent(event);
    double step = key.rawValue == KeyboardKey::upArrow.rawValue ? 1 : key.rawValue == KeyboardKey::downArrow.rawValue ? -1 : 0;
    if (step == 0)
        return false;
    auto modifiers = KeyboardModifier::fromEvent(event);
    if (modifiers.contains(KeyboardModifier::shiftKey) || modifiers.contains(KeyboardModifier::capsLockKey) || isCapsLockOn())
        step *= 10;

    // Keyboard focus in the field is what a field editor is to the key.
    auto* field = textField();
    if (!field || !field->hasFocus())
        return false;
    qsizetype const selectionStart = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    qsizetype const selectionLength = field->hasSelectedText() ? field->selectionLength() : 0;
    qsizetype const selectionEnd = selectionStart + selectionLength;

    auto const current = text();
    auto const match = regex().match(current);
    if (!match.hasMatch() || match.lastCapturedIndex() != static_cast<int>(numbers.size()))
        return false;
    int group = 0;
    for (int candidate = 1; candidate <= match.lastCapturedIndex(); ++candidate) {
        if (match.capturedStart(candidate) <= selectionStart && match.capturedEnd(candidate) >= selectionEnd) {
            group = candidate;
            break;
        }
    }
    if (group == 0)
        return false;

    auto& value = numbers[static_cast<std::size_t>(group - 1)];
    value = std::max(0.0, value + step);
    auto const lengthChange = format(value).size() - match.captured(group).size();
    auto const shift = lengthChange + (match.capturedEnd(group) - selectionEnd);
    qsizetype const newStart = shift < 0 ? selectionStart + shift : selectionStart;
    setValues(numbers);

    // Writing the text put the caret at its end: the selection goes back where it belongs.
    auto const length = text().size();
    auto const start = std::clamp<qsizetype>(newStart, 0, length);
    if (selectionLength > 0)
        field->setSelection(static_cast<int>(start), static_cast<int>(std::min(selectionLength, length - start)));
    else
        field->setCursorPosition(static_cast<int>(start));
    sendAction(action(), target());
    return true;
}

void ScreenSelectorStepperToolsetTextFieldItem::showText(const QString& shown)
{
    auto* field = textField();
    if (!field || field->text() == shown)
        return;
    if (!field->hasFocus()) {
        ScreenSelectorToolsetTextFieldItem::setText(shown);
        return;
    }
    qsizetype caret = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    int group = 0;
    qsizetype fromEnd = 0;
    auto const before = regex().match(field->text());
    for (int candidate = 1; before.hasMatch() && candidate <= before.lastCapturedIndex(); ++candidate) {
        if (before.capturedStart(candidate) <= caret && before.capturedEnd(candidate) >= caret) {
            group = candidate;
            fromEnd = before.capturedEnd(candidate) - caret;
            break;
        }
    }
    ScreenSelectorToolsetTextFieldItem::setText(shown);
    auto const after = regex().match(shown);
    if (group > 0 && after.hasMatch() && after.lastCapturedIndex() >= group)
        caret = std::max(after.capturedStart(group), after.capturedEnd(group) - fromEnd);
    field->setCursorPosition(static_cast<int>(std::clamp<qsizetype>(caret, 0, shown.size())));
}

void ScreenSelectorLocationToolsetTextFieldItem::setLocation(std::optional<QPointF> location)
{
    m_location = location;
    showText(m_location
            ? QStringLiteral("@") + format(m_location->x()) + QStringLiteral(",") + format(m_location->y())
            : QStringLiteral("@0,0"));
}

std::vector<double> ScreenSelectorLocationToolsetTextFieldItem::values() const
{
    if (!m_location)
        return {};
    return { m_location->x(), m_location->y() };
}

void ScreenSelectorLocationToolsetTextFieldItem::setValues(const std::vector<double>& values)
{
    if (values.size() == 2)
        setLocation(QPointF(values[0], values[1]));
}

QRegularExpression ScreenSelectorLocationToolsetTextFieldItem::regex() const
{
    return QRegularExpression(QStringLiteral("^@(\\d+),(\\d+)$"));
}

void ScreenSelectorLocationToolsetTextFieldItem::setText(const QString& /*text*/)
{
}

void ScreenSelectorSizeToolsetTextFieldItem::setSize(std::optional<QSizeF> size)
{
    m_size = size;
    showText(m_size
            ? format(m_size->width()) + QChar(0x00D7) + format(m_size->height())
            : QStringLiteral("0") + QChar(0x00D7) + QStringLiteral("0"));
}

std::vector<double> ScreenSelectorSizeToolsetTextFieldItem::values() const
{
    if (!m_size)
        return {};
    return { m_size->width(), m_size->height() };
}

void ScreenSelectorSizeToolsetTextFieldItem::setValues(const std::vector<double>& values)
{
    if (values.size() == 2)
        setSize(QSizeF(values[0], values[1]));
}

QRegularExpression ScreenSelectorSizeToolsetTextFieldItem::regex() const
{
    return QRegularExpression(QStringLiteral("^(\\d+)") + QChar(0x00D7) + QStringLiteral("(\\d+)$"));
}

void ScreenSelectorSizeToolsetTextFieldItem::setText(const QString& /*text*/)
{
}

void ScreenSelectorNameToolsetTextFieldItem::initialize()
{
    ScreenSelectorToolsetTextFieldItem::initialize();
    if (auto* layout = fieldLayout())
        layout->setContentsMargins(margin, 0, margin, 0);
    if (auto* field = textField()) {
        auto const system = platform::ui::Font::systemFontSize();
        field->setFont(platform::ui::Font::labelFont(system + (system - platform::ui::Font::smallSystemFontSize())));
    }
}

}
