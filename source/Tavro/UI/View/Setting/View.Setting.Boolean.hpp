#pragma once

#include "Platform/UI/Control.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

#include <QCheckBox>

namespace tavro {

// A check box setting: checked reads true, unchecked and partly checked false; none
// and false uncheck it. The user's click is its action. Main thread only.
class BooleanSetting : public QCheckBox, public platform::ui::Control, public platform::ui::NibAwaking, public SettingControlProtocol<bool> {
    Q_OBJECT

public:
    explicit BooleanSetting(QWidget* parent = nullptr);
    ~BooleanSetting() override;

    platform::ui::Outlet<SettingLabel> labelOutlet { this, "label" };

    SettingLabel* label() const override { return labelOutlet.get(); }
    std::optional<bool> value() const override { return checkState() == Qt::Checked; }
    void setValue(std::optional<bool> value) override { setChecked(value.value_or(false)); }

    // Wires the click to the action and ties the label's hidden flag to the box's.
    void awakeFromNib() override;

private:
    platform::reactive::DisposablePtr m_harkline;
};

}
