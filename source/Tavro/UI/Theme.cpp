#include "Tavro/UI/Theme.hpp"

namespace tavro {

namespace {

QString& classIdentifierStorage()
{
    static QString identifier = QStringLiteral("com.tavro.studio.DefaultTheme");
    return identifier;
}

}

QColor colorFromRGB(unsigned rgb)
{
    return QColor::fromRgbF(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
        static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
}

QString DefaultTheme::classIdentifier()
{
    return classIdentifierStorage();
}

void DefaultTheme::setClassIdentifier(QString identifier)
{
    classIdentifierStorage() = std::move(identifier);
}

DefaultTheme::DefaultTheme()
    : m_identifier(classIdentifier())
    , m_displayName(QStringLiteral("Default Theme"))
    , m_shortDisplayName(QStringLiteral("Default"))
    , m_isDarkTheme(false)
    , m_windowTitleBarActiveColor { colorFromRGB(0x3C3C3C), colorFromRGB(0x2C2C2C) }
    , m_windowTitleBarInactiveColor(colorFromRGB(0x2C2C2C))
{
}

std::any DefaultTheme::asset(const QString& name) const
{
    if (name == QLatin1String("windowTitleBarActiveColor"))
        return m_windowTitleBarActiveColor;
    if (name == QLatin1String("windowTitleBarInactiveColor"))
        return m_windowTitleBarInactiveColor;
    return {};
}

}
