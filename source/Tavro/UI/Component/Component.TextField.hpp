#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/UI/CursorRectOwner.hpp"
#include "Platform/UI/Stepper.hpp"
#include "Platform/UI/TextField.hpp"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <vector>

namespace tavro {

// A text field that knows whether the user is editing it: editing begins when the
// editable field takes the focus (a click, Tab) or the user types again after Return,
// and ends with Return, the focus leaving, `endEditing()` or the field becoming
// read-only. Each change is sent once. Main thread only.
class EditingTextField : public platform::ui::TextField, public platform::ui::CursorRectOwner {
    Q_OBJECT

public:
    explicit EditingTextField(QWidget* parent = nullptr);

    bool isEditing() const { return m_isEditing; }
    // Ends an editing session under way; nothing otherwise.
    void endEditing();
    // The same value does nothing; becoming editable asks for the cursor rectangles
    // again at once; becoming read-only while editing ends the editing.
    void setEditable(bool editable);

    platform::reactive::Signal<bool, platform::reactive::NoError> isEditingChanges() const { return m_pipe.output; }

protected:
    void textDidChange() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setIsEditing(bool editing);

    platform::reactive::Signal<bool, platform::reactive::NoError>::Pipe m_pipe;
    bool m_isEditing = false;
    std::vector<QMetaObject::Connection> m_harkline;
};

using EditingProperty = bindle::PropertyProxy<QObject, bool>;

// The field's editing flag: read from the field, its changes those the field sends.
std::shared_ptr<EditingProperty> isEditingProperty(EditingTextField* field);
// A value-less event each time editing ends.
platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didEndEditing(EditingTextField* field);

// A label that hides and shows with the view it labels, its `owner` (not kept alive):
// the owner's hidden flag is applied now and at every change. No owner, or a destroyed
// one, ends following; the label keeps the state it has. Main thread only.
class LabelTextField : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QWidget* owner READ owner WRITE setOwner)

public:
    explicit LabelTextField(QWidget* parent = nullptr);

    QWidget* owner() const { return m_owner.data(); }
    void setOwner(QWidget* owner);

private:
    QPointer<QWidget> m_owner;
    bindle::AutodisposablePtr m_disposable;
};

// A numeric field whose Up and Down arrow keys step its `stepper` (not kept alive) by
// its increment while the user types in the field, with no modifier but Caps Lock; the
// stepper's action goes to its target, and its receiver updates the field's text.
// Main thread only.
class StepperTextField : public platform::ui::TextField {
    Q_OBJECT
    Q_PROPERTY(platform::ui::Stepper* stepper READ stepper WRITE setStepper)

public:
    explicit StepperTextField(QWidget* parent = nullptr);

    platform::ui::Stepper* stepper() const { return m_stepper.data(); }
    void setStepper(platform::ui::Stepper* stepper) { m_stepper = stepper; }

    // Whether the key stepped the stepper (the event is then handled).
    bool performKeyEquivalent(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<platform::ui::Stepper> m_stepper;
};

}
