#pragma once

#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/TextField.hpp"

#include <QLabel>
#include <QRect>

namespace tavro {

enum class ControlSize { regular, small, mini, large };

// A text field for a length whose companion label turns secondary while the field is
// enabled and tertiary while it is disabled, from the first write of the flag on. Its
// text starts a few points further left than a plain field's. Main thread only.
class LengthTextField : public platform::ui::TextField {
    Q_OBJECT

public:
    explicit LengthTextField(QWidget* parent = nullptr);

    platform::ui::Outlet<QLabel> label { this, "label" };

    // Every write colours the label, also one of the current state.
    void setEnabled(bool enabled);
    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size);

protected:
    void changeEvent(QEvent* event) override;

private:
    void colourLabel();
    ControlSize m_controlSize = ControlSize::regular;
};

// Where a length field draws its text: regular fields 5 points and small ones 4 points
// further left than a plain field, mini and large ones where a plain field does.
struct LengthTextFieldCell {
    static QRect drawingRect(QRect bounds, ControlSize size);
};

}
