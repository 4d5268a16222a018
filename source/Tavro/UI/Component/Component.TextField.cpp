// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/ObservationMode.hpp"

#include "Tavro/UI/Component/Component.TextField.hpp"

#include "Tavro/Extension/Extension.Reactive.hpp"

#include "Harkline/Keyboard/KeyboardKey.hpp"
#include "Harkline/Keyboard/KeyboardModifier.hpp"
#include "Platform/Display/Event.hpp"
#include "Platform/UI/SharedHandle.hpp"

#include <QFocusEvent>
#include <QKeyEvent>

namespace tavro {

EditingTextField::EditingTextField(QWidget* parent)
    : platform::ui::TextField(parent)
    , platform::ui::CursorRectOwner(this)
    , m_pipe(platform::reactive::Signal<bool, platform::reactive::NoError>::pipe())
{
    // Return ends the session (the field keeps the focus); typing again begins a new one.
    m_harkline.push_back(connect(this, &QLineEdit::returnPressed, this, [this] { setIsEditing(false); }));
    m_harkline.push_back(connect(this, &QLineEdit::textEdited, this, [this] {
        if (hasFocus() && isEditable())
            setIsEditing(true);
    }));
}

void EditingTextField::setIsEditing(bool editing)
{
    if (editing == m_isEditing)
        return;
    m_isEditing = editing;
    m_pipe.input.send(editing);
}

void EditingTextField::endEditing()
{
    if (!m_isEditing)
        return;
    setIsEditing(false);
    if (hasFocus())
        clearFocus();
}

void EditingTextField::setEditable(bool editable)
{
    if (editable == isEditable())
        return;
    platform::ui::TextField::setEditable(editable);
    if (editable)
        invalidateCursorRects();
    else if (m_isEditing)
        endEditing();
}

void EditingTextField::textDidChange()
{
    (void)stringValue();
    update();
    platform::ui::TextField::textDidChange();
}

void EditingTextField::focusInEvent(QFocusEvent* event)
{
    platform::ui::TextField::focusInEvent(event);
    if (isEditable())
        setIsEditing(true);
}

void EditingTextField::focusOutEvent(QFocusEvent* event)
{
    platform::ui::TextField::focusOutEvent(event);
    // A pop-up (the context menu) borrows the focus without ending the session.
    if (event->reason() != Qt::PopupFocusReason)
        setIsEditing(false);
}

std::shared_ptr<EditingProperty> isEditingProperty(EditingTextField* field)
{
    QPointer<EditingTextField> weak(field);
    bindle::PropertyAccessor<QObject, bool> accessor([weak](const QObject&) { return weak && weak->isEditing(); }, "isEditing");
    return EditingProperty::make(platform::ui::sharedHandle(field), std::move(accessor), field->isEditingChanges());
}

platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didEndEditing(EditingTextField* field)
{
    return field->isEditingChanges().filter([](bool editing) { return !editing; }).toVoid();
}

LabelTextField::LabelTextField(QWidget* parent)
    : QLabel(parent)
{
}

void LabelTextField::setOwner(QWidget* owner)
{
    m_owner = owner;
    m_disposable.reset();
    if (!owner)
        return;
    QPointer<LabelTextField> label(this);
    auto producer = bindle::detail::observeIn(isHiddenProperty(owner)->producer(), bindle::ObservationMode::ui);
    m_disposable = bindle::autodispose(producer.startWithValues([label](bool hidden) {
        if (label)
            label->setHidden(hidden);
    }));
}

StepperTextField::StepperTextField(QWidget* parent)
    : platform::ui::TextField(parent)
{
}

bool StepperTextField::performKeyEquivalent(QKeyEvent* event)
{
    // Only the field being typed in steps.
    if (!hasFocus() || !isEditable())
        return false;
    auto* stepper = m_stepper.data();
    if (!stepper)
        return false;
    platform::display::Event converted;
    if (!platform::display::eventFromQEvent(*event, converted, this))
        return false;
    using harkline::KeyboardModifier;
    if (!KeyboardModifier::fromEvent(converted).subtracting(KeyboardModifier::capsLockKey).isEmpty())
        return false;
    auto key = harkline::KeyboardKey::fromEvent(converted);
    int sign = key == harkline::KeyboardKey::upArrow ? 1 : key == harkline::KeyboardKey::downArrow ? -1 : 0;
    if (!sign)
        return false;
    double increment = stepper->increment();
    stepper->setDoubleValue(stepper->doubleValue() + sign * increment);
    stepper->sendAction(stepper->action(), stepper->target());
    return true;
}

void StepperTextField::keyPressEvent(QKeyEvent* event)
{
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    platform::ui::TextField::keyPressEvent(event);
}

}
