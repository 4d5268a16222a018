#include "Platform/UI/Appearance.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace platform::ui {

namespace {

const char* const appearanceProperty = "platform.ui.appearance";

std::optional<Appearance>& currentOverride()
{
    static std::optional<Appearance> appearance;
    return appearance;
}

std::optional<Appearance>& applicationAppearance()
{
    static std::optional<Appearance> appearance;
    return appearance;
}

}

QPalette Appearance::palette() const
{
    QPalette colors;
    auto set = [&](QPalette::ColorRole role, QColor color) { colors.setColor(QPalette::All, role, color); };
    auto dark = isDark();
    auto background = systemColor(SystemColor::windowBackground, *this);
    set(QPalette::Window, background);
    set(QPalette::WindowText, systemColor(SystemColor::label, *this));
    set(QPalette::Text, systemColor(SystemColor::label, *this));
    set(QPalette::ButtonText, systemColor(SystemColor::label, *this));
    set(QPalette::PlaceholderText, systemColor(SystemColor::tertiaryLabel, *this));
    set(QPalette::Base, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    set(QPalette::AlternateBase, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF4, 0xF5, 0xF5));
    set(QPalette::Button, dark ? QColor(0x50, 0x50, 0x50) : QColor(Qt::white));
    set(QPalette::Highlight, systemColor(SystemColor::selectedContentBackground, *this));
    set(QPalette::HighlightedText, Qt::white);
    set(QPalette::Link, systemColor(SystemColor::controlAccent, *this));
    set(QPalette::ToolTipBase, background);
    set(QPalette::ToolTipText, systemColor(SystemColor::label, *this));
    colors.setColor(QPalette::Disabled, QPalette::Text, systemColor(SystemColor::tertiaryLabel, *this));
    colors.setColor(QPalette::Disabled, QPalette::WindowText, systemColor(SystemColor::tertiaryLabel, *this));
    colors.setColor(QPalette::Disabled, QPalette::ButtonText, systemColor(SystemColor::tertiaryLabel, *this));
    return colors;
}

Appearance Appearance::current()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return currentOverride().value_or(application());
}

void Appearance::setCurrent(std::optional<Appearance> appearance)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    currentOverride() = appearance;
}

Appearance::Scope::Scope(Appearance appearance)
    : m_previous(currentOverride())
{
    setCurrent(appearance);
}

Appearance::Scope::~Scope()
{
    currentOverride() = m_previous;
}

Appearance Appearance::application()
{
    return applicationAppearance().value_or(Appearance::aqua());
}

void Appearance::setApplication(std::optional<Appearance> appearance)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    applicationAppearance() = appearance;
    if (qApp)
        QApplication::setPalette(application().palette());
}

std::optional<Appearance> appearance(const QWidget* widget)
{
    auto value = widget->property(appearanceProperty);
    if (!value.isValid())
        return std::nullopt;
    return Appearance(static_cast<Appearance::Name>(value.toInt()));
}

AppearanceNotifier* appearanceNotifier(QWidget* widget)
{
    if (auto* existing = widget->findChild<AppearanceNotifier*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new AppearanceNotifier(widget);
}

void setAppearance(QWidget* widget, std::optional<Appearance> appearance)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (appearance) {
        widget->setProperty(appearanceProperty, static_cast<int>(appearance->name()));
        widget->setPalette(appearance->palette());
    } else {
        widget->setProperty(appearanceProperty, QVariant());
        // An empty palette resolves nothing of its own: the widget inherits again.
        widget->setPalette(QPalette());
    }
    Q_EMIT appearanceNotifier(widget)->appearanceChanged();
}

Appearance effectiveAppearance(const QWidget* widget)
{
    for (auto* at = widget; at; at = at->parentWidget()) {
        if (auto own = appearance(at))
            return *own;
    }
    return Appearance::application();
}

QColor systemColor(SystemColor color, Appearance appearance)
{
    bool dark = appearance.isDark();
    switch (color) {
    case SystemColor::label:
        return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
    case SystemColor::secondaryLabel:
        return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
    case SystemColor::tertiaryLabel:
        return dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 66);
    case SystemColor::quaternaryLabel:
        return dark ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 25);
    case SystemColor::windowBackground:
        return dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC);
    case SystemColor::controlAccent:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case SystemColor::selectedContentBackground:
        return dark ? QColor(0x00, 0x58, 0xD0) : QColor(0x00, 0x63, 0xE1);
    case SystemColor::shadow:
        return QColor(Qt::black);
    case SystemColor::darkGray:
        return QColor(0x55, 0x55, 0x55);
    case SystemColor::lightGray:
        return QColor(0xAA, 0xAA, 0xAA);
    case SystemColor::separator:
        return dark ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 25);
    case SystemColor::grid:
        return dark ? QColor(0x1A, 0x1A, 0x1A) : QColor(0xE6, 0xE6, 0xE6);
    case SystemColor::text:
        return dark ? QColor(Qt::white) : QColor(Qt::black);
    case SystemColor::controlBackground:
        return dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white);
    case SystemColor::alternateSelectedControlText:
        // White on the accent of a selected row in both appearances.
        return QColor(Qt::white);
    }
    return {};
}

}
