#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <any>
#include <memory>

class QPainter;
class QWidget;

namespace platform::ui {

// Two colours blended linearly from one point to another. Value type.
struct Gradient {
    QColor start;
    QColor end;

    // Paints the band between the lines through `from` and `to` square to their
    // direction: `start` along the first, `end` along the second. Nothing beyond them.
    void draw(QPainter& painter, QPointF from, QPointF to) const;
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

// A set of named looks for themed windows: names shown to people and assets looked
// up by name (a QColor, a Gradient, anything else a caller understands).
class Theme {
public:
    virtual ~Theme() = default;
    virtual QString identifier() const = 0;
    virtual QString displayName() const = 0;
    virtual QString shortDisplayName() const = 0;
    virtual bool isDarkTheme() const = 0;
    // Empty when the theme has no asset of that name.
    virtual std::any asset(const QString& name) const = 0;
};

// Which windows are themed: all, those whose class (or a base class) is one of the
// names, or none. Class names are Qt's (with or without their namespace).
struct WindowThemePolicy {
    enum class Kind { allWindows, specifiedClasses, none };
    Kind kind = Kind::none;
    QStringList classNames;

    static WindowThemePolicy allWindows() { return { Kind::allWindows, {} }; }
    static WindowThemePolicy specifiedClasses(QStringList names) { return { Kind::specifiedClasses, std::move(names) }; }
    static WindowThemePolicy none() { return { Kind::none, {} }; }
};

// The application's current theme and which windows follow it. Main thread only.
class ThemeManager {
public:
    static ThemeManager& shared();

    std::shared_ptr<Theme> theme() const { return m_theme; }
    void setTheme(std::shared_ptr<Theme> theme) { m_theme = std::move(theme); }
    const WindowThemePolicy& windowThemePolicy() const { return m_policy; }
    void setWindowThemePolicy(WindowThemePolicy policy) { m_policy = std::move(policy); }

    bool isThemed(const QWidget& window) const;
    // The current theme's asset of that name; empty without a theme or asset.
    std::any themeAsset(const QString& name) const;

private:
    ThemeManager() = default;
    std::shared_ptr<Theme> m_theme;
    WindowThemePolicy m_policy;
};

}
