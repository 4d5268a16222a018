#include "Platform/UI/ThemeManager.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QLinearGradient>
#include <QMetaObject>
#include <QPainter>
#include <QPolygonF>
#include <QWidget>

#include <cmath>

namespace platform::ui {

void Gradient::draw(QPainter& painter, QPointF from, QPointF to) const
{
    QLinearGradient blend(from, to);
    blend.setColorAt(0, start);
    blend.setColorAt(1, end);
    // Only the band between the lines through both points, square to the direction,
    // is painted; the painter's clip cuts it down to what is visible.
    QPointF direction = to - from;
    if (direction.isNull())
        return;
    QPointF across(-direction.y(), direction.x());
    across *= 1e6 / std::hypot(across.x(), across.y());
    QPolygonF band({ from + across, to + across, to - across, from - across });
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(blend);
    painter.drawPolygon(band);
    painter.restore();
}

ThemeManager& ThemeManager::shared()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    static ThemeManager manager;
    return manager;
}

namespace {

bool namesClass(const QString& name, const QMetaObject& type)
{
    QString full = QString::fromLatin1(type.className());
    if (name == full)
        return true;
    auto separator = full.lastIndexOf(QLatin1String("::"));
    return separator >= 0 && name == full.mid(separator + 2);
}

}

bool ThemeManager::isThemed(const QWidget& window) const
{
    switch (m_policy.kind) {
    case WindowThemePolicy::Kind::allWindows:
        return true;
    case WindowThemePolicy::Kind::none:
        return false;
    case WindowThemePolicy::Kind::specifiedClasses:
        for (auto* type = window.metaObject(); type; type = type->superClass()) {
            for (const auto& name : m_policy.classNames) {
                if (namesClass(name, *type))
                    return true;
            }
        }
        return false;
    }
    return false;
}

std::any ThemeManager::themeAsset(const QString& name) const
{
    return m_theme ? m_theme->asset(name) : std::any();
}

}
