#pragma once

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

namespace tavro {

// The folder setting: the folder pop-up's `url` (absent included) as the value; the
// action the pop-up sends once the user chose a folder is the edit. Main thread only.
class URLSetting : public URLPopUpButton, public platform::ui::NibAwaking, public SettingControlProtocol<QString> {
    Q_OBJECT

public:
    explicit URLSetting(QWidget* parent = nullptr);
    ~URLSetting() override;

    platform::ui::Outlet<SettingLabel> labelOutlet { this, "label" };

    SettingLabel* label() const override { return labelOutlet.get(); }
    std::optional<QString> value() const override { return url(); }
    void setValue(std::optional<QString> value) override { setURL(value); }

    // Ties the label's hidden flag to the pop-up's.
    void awakeFromNib() override;

private:
    platform::reactive::DisposablePtr m_harkline;
};

// Makes `caption` hidden exactly when `control` is, from now on; the result ends it.
platform::reactive::DisposablePtr followHidden(QWidget* caption, QWidget* control);

}
