#pragma once

#include "Platform/UI/ThemeManager.hpp"

#include <QString>

#include <any>
#include <memory>

namespace tavro {

// The application's theme: a dark title bar for themed windows, a gradient while the
// window is key (or full screen) and a flat colour otherwise. Main thread only.
class DefaultTheme : public platform::ui::Theme {
public:
    static std::shared_ptr<DefaultTheme> make() { return std::shared_ptr<DefaultTheme>(new DefaultTheme); }

    // What a new theme takes as its identifier.
    static QString classIdentifier();
    static void setClassIdentifier(QString identifier);

    QString identifier() const override { return m_identifier; }
    void setIdentifier(QString identifier) { m_identifier = std::move(identifier); }
    QString displayName() const override { return m_displayName; }
    void setDisplayName(QString name) { m_displayName = std::move(name); }
    QString shortDisplayName() const override { return m_shortDisplayName; }
    void setShortDisplayName(QString name) { m_shortDisplayName = std::move(name); }
    bool isDarkTheme() const override { return m_isDarkTheme; }
    void setIsDarkTheme(bool dark) { m_isDarkTheme = dark; }

    const platform::ui::Gradient& windowTitleBarActiveColor() const { return m_windowTitleBarActiveColor; }
    const QColor& windowTitleBarInactiveColor() const { return m_windowTitleBarInactiveColor; }

    // "windowTitleBarActiveColor" (a Gradient) and "windowTitleBarInactiveColor" (a QColor).
    std::any asset(const QString& name) const override;

private:
    DefaultTheme();

    QString m_identifier;
    QString m_displayName;
    QString m_shortDisplayName;
    bool m_isDarkTheme;
    platform::ui::Gradient m_windowTitleBarActiveColor;
    QColor m_windowTitleBarInactiveColor;
};

// An opaque colour from 0xRRGGBB.
QColor colorFromRGB(unsigned rgb);

}
