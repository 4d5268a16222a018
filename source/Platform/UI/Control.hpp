#pragma once

#include "Platform/UI/Responder.hpp"

#include <QString>
#include <QWidget>

#include <any>
#include <optional>

class QAbstractButton;
class QAbstractSlider;
class QButtonGroup;
class QComboBox;
class QLineEdit;

namespace platform::ui {

// What makes a widget a control: a target (weak; none = the responder chain), an
// action selector, a tag and a value. Controls act only on what the user did: the
// wiring helpers below connect Qt's user-only signals to sendAction, and changing a
// value from code sends nothing. Mixed into a widget class after the widget base.
// Main thread only.
class Control {
public:
    virtual ~Control() = default;

    Responder* target() const { return m_target.get(); }
    void setTarget(Responder* target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(QString selector) { m_action = std::move(selector); }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Continuous controls send while the user is still changing them (a dragged slider).
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    virtual std::any objectValue() const { return m_objectValue; }
    virtual void setObjectValue(std::any value) { m_objectValue = std::move(value); }
    virtual double doubleValue() const;
    virtual void setDoubleValue(double value) { setObjectValue(value); }
    virtual QString stringValue() const;
    virtual void setStringValue(const QString& value) { setObjectValue(value); }

    // Sends through handleSendAction, then always announces the control's didSendAction,
    // whatever the send returned.
    bool sendAction(const QString& action, Responder* to);
    QObject* controlObject() const { return m_self; }

protected:
    // `self` is the widget this control is mixed into (the action's sender).
    explicit Control(QObject* self) : m_self(self) { }
    // Where a subclass changes what a send does; by default the application routes it.
    virtual bool handleSendAction(const QString& action, Responder* to);

private:
    QObject* m_self;
    ResponderReference m_target;
    QString m_action;
    int m_tag = 0;
    bool m_continuous = false;
    std::any m_objectValue;
};

// The number an object value holds (a double or an int), none for anything else.
std::optional<double> numberIn(const std::any& value);
// `value` within [minimum, maximum] (an empty range gives the minimum; so does NaN).
double clampedValue(double value, double minimum, double maximum);

// A drawn control: a plain widget that is a control.
class ControlWidget : public QWidget, public Control {
    Q_OBJECT

public:
    explicit ControlWidget(QWidget* parent = nullptr) : QWidget(parent), Control(this) { }
};

// Wire a Qt widget's user-only signal to `control.sendAction(control.action(), control.target())`:
// a button's clicked, a combo box's activated, a line edit's edited session ending or
// Return, a button group's idClicked, a slider's actionTriggered (continuous) or its
// release and step actions (not continuous).
void sendsActionOnUserChange(Control& control, QAbstractButton* button);
void sendsActionOnUserChange(Control& control, QComboBox* comboBox);
void sendsActionOnUserChange(Control& control, QLineEdit* lineEdit);
void sendsActionOnUserChange(Control& control, QButtonGroup* group);
void sendsActionOnUserChange(Control& control, QAbstractSlider* slider);

}
