#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QEvent>
#include <QMouseEvent>

namespace tavro {

SettingLabel::SettingLabel(QWidget* parent)
    : QLabel(parent)
{
}

void SettingLabel::setOriginalToolTip(std::optional<QString> toolTip)
{
    m_originalToolTip = std::move(toolTip);
    update();
}

void SettingLabel::bind(Clearables values, std::optional<QString> description)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_values = std::move(values);
    m_defaults = std::move(description);
    update();
}

void SettingLabel::bind(std::shared_ptr<internal::Clearable> value, std::optional<QString> description)
{
    bind(Clearables { std::move(value) }, std::move(description));
}

std::optional<QString> SettingLabel::describeDefaults(const std::vector<QString>& described)
{
    if (described.empty())
        return std::nullopt;
    if (described.size() == 1)
        return QStringLiteral("Default is ") + described.front() + QStringLiteral(".");
    QString text = QStringLiteral("Defaults are ");
    for (std::size_t index = 0; index + 1 < described.size(); ++index) {
        if (index > 0)
            text += QStringLiteral(", ");
        text += described[index];
    }
    return text + QStringLiteral(" and ") + described.back() + QStringLiteral(".");
}

void SettingLabel::update()
{
    QString composed;
    bool present = true;
    if (m_values.empty()) {
        present = m_originalToolTip.has_value();
        composed = m_originalToolTip.value_or(QString());
    } else {
        if (m_originalToolTip)
            composed += *m_originalToolTip + QStringLiteral(" ");
        if (m_defaults)
            composed += *m_defaults + QStringLiteral(" ");
        composed += QStringLiteral("Double-click to reset.");
    }
    // Our own change must not read as a new designed tool tip.
    m_composing = true;
    setToolTip(present ? composed : QString());
    m_composing = false;
}

void SettingLabel::awakeFromNib()
{
    auto designed = toolTip();
    setOriginalToolTip(designed.isNull() ? std::nullopt : std::optional<QString>(designed));
}

bool SettingLabel::event(QEvent* event)
{
    // QWidget::setToolTip is not virtual: a change we did not make is a new designed tip.
    if (event->type() == QEvent::ToolTipChange && !m_composing) {
        auto designed = toolTip();
        setOriginalToolTip(designed.isNull() ? std::nullopt : std::optional<QString>(designed));
    }
    return QLabel::event(event);
}

void SettingLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_values.empty()) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    // A clear may bind the label anew; the values of this double click are cleared.
    auto values = m_values;
    for (const auto& value : values)
        value->clear()();
    event->accept();
}

}
