// Before any Qt header: the reactive headers name variables "signals", a Qt keyword macro.
#include "Platform/Reactive/ControlEvents.hpp"

#include "Platform/UI/Control.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/MainThread.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform::ui {

std::optional<double> numberIn(const std::any& value)
{
    if (auto* number = std::any_cast<double>(&value))
        return *number;
    if (auto* number = std::any_cast<int>(&value))
        return *number;
    return std::nullopt;
}

double clampedValue(double value, double minimum, double maximum)
{
    if (std::isnan(value))
        return minimum;
    return std::clamp(value, minimum, std::max(minimum, maximum));
}

double Control::doubleValue() const
{
    auto value = objectValue();
    if (auto number = numberIn(value))
        return *number;
    if (auto* text = std::any_cast<QString>(&value))
        return text->toDouble();
    return 0;
}

QString Control::stringValue() const
{
    auto value = objectValue();
    if (auto* text = std::any_cast<QString>(&value))
        return *text;
    if (auto* number = std::any_cast<double>(&value))
        return QString::number(*number);
    if (auto* number = std::any_cast<int>(&value))
        return QString::number(*number);
    return {};
}

bool Control::sendAction(const QString& action, Responder* to)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    bool sent = handleSendAction(action, to);
    platform::reactive::noteDidSendAction(*m_self);
    return sent;
}

bool Control::handleSendAction(const QString& action, Responder* to)
{
    if (action.isEmpty())
        return false;
    return Application::shared().sendAction(action, to, m_self);
}

namespace {

void send(Control& control)
{
    control.sendAction(control.action(), control.target());
}

}

void sendsActionOnUserChange(Control& control, QAbstractButton* button)
{
    QObject::connect(button, &QAbstractButton::clicked, control.controlObject(), [&control] { send(control); });
}

void sendsActionOnUserChange(Control& control, QComboBox* comboBox)
{
    QObject::connect(comboBox, &QComboBox::activated, control.controlObject(), [&control] { send(control); });
}

void sendsActionOnUserChange(Control& control, QLineEdit* lineEdit)
{
    // Return sends once; an edited session sends when it ends (Return, Tab, focus loss).
    auto edited = std::make_shared<bool>(false);
    QObject::connect(lineEdit, &QLineEdit::textEdited, control.controlObject(), [edited] { *edited = true; });
    QObject::connect(lineEdit, &QLineEdit::returnPressed, control.controlObject(), [&control, edited] {
        if (!*edited)
            send(control);
    });
    QObject::connect(lineEdit, &QLineEdit::editingFinished, control.controlObject(), [&control, edited] {
        if (std::exchange(*edited, false))
            send(control);
    });
}

void sendsActionOnUserChange(Control& control, QButtonGroup* group)
{
    QObject::connect(group, &QButtonGroup::idClicked, control.controlObject(), [&control] { send(control); });
}

void sendsActionOnUserChange(Control& control, QAbstractSlider* slider)
{
    // Qt applies a triggered action to the value only after the signal; the send waits for it.
    // Queued on the control, so a control gone by then sends nothing.
    QObject::connect(slider, &QAbstractSlider::actionTriggered, control.controlObject(), [&control](int action) {
        if (action == QAbstractSlider::SliderMove && !control.isContinuous())
            return;
        QMetaObject::invokeMethod(control.controlObject(), [&control] { send(control); }, Qt::QueuedConnection);
    });
    QObject::connect(slider, &QAbstractSlider::sliderReleased, control.controlObject(), [&control] {
        if (!control.isContinuous())
            send(control);
    });
}

}
