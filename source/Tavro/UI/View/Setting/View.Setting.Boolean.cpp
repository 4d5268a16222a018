#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"

#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

namespace tavro {

BooleanSetting::BooleanSetting(QWidget* parent)
    : QCheckBox(parent)
    , platform::ui::Control(this)
{
}

BooleanSetting::~BooleanSetting()
{
    if (m_harkline)
        m_harkline->dispose();
}

void BooleanSetting::awakeFromNib()
{
    // `clicked` comes from the user only, never from setChecked.
    connect(this, &QCheckBox::clicked, this, [this] { sendAction(action(), target()); });
    if (auto* caption = label())
        m_harkline = followHidden(caption, this);
}

}
