#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

#include "Tavro/Extension/Extension.Reactive.hpp"

namespace tavro {

platform::reactive::DisposablePtr followHidden(QWidget* caption, QWidget* control)
{
    auto captionHidden = isHiddenProperty(caption);
    captionHidden->setValue(control->isHidden());
    return isHiddenProperty(control)->signal().observeValues([captionHidden](bool hidden) { captionHidden->setValue(hidden); });
}

URLSetting::URLSetting(QWidget* parent)
    : URLPopUpButton(parent)
{
}

URLSetting::~URLSetting()
{
    if (m_harkline)
        m_harkline->dispose();
}

void URLSetting::awakeFromNib()
{
    if (auto* caption = label())
        m_harkline = followHidden(caption, this);
}

}
