#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

#include <optional>

class QWidget;

namespace platform::ui {

// A named look: aqua (light), darkAqua, vibrantLight, vibrantDark. Each maps to a
// palette applied to the subtree of the widget that has it. Value type.
class Appearance {
public:
    enum class Name { aqua, darkAqua, vibrantLight, vibrantDark };

    constexpr Appearance(Name name = Name::aqua) : m_name(name) { }
    static constexpr Appearance aqua() { return Name::aqua; }
    static constexpr Appearance darkAqua() { return Name::darkAqua; }
    static constexpr Appearance vibrantLight() { return Name::vibrantLight; }
    static constexpr Appearance vibrantDark() { return Name::vibrantDark; }

    Name name() const { return m_name; }
    bool isDark() const { return m_name == Name::darkAqua || m_name == Name::vibrantDark; }
    QPalette palette() const;
    friend constexpr bool operator==(Appearance, Appearance) = default;

    // The appearance code draws with now (process-wide, main thread): the application's
    // unless a scope set another.
    static Appearance current();
    static void setCurrent(std::optional<Appearance> appearance);

    // Sets the current appearance for its lifetime and restores the one before on
    // every way out (also when the scope's code set another one or threw).
    class Scope;

    // The application's own appearance (aqua unless set), the root of every widget's.
    static Appearance application();
    static void setApplication(std::optional<Appearance> appearance);

private:
    Name m_name;
};

class Appearance::Scope {
public:
    explicit Scope(Appearance appearance);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::optional<Appearance> m_previous;
};

// Tells when a widget's own appearance is set; one per widget, a child of it.
class AppearanceNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void appearanceChanged();
};

// A widget's own appearance (none: it inherits its parent's).
std::optional<Appearance> appearance(const QWidget* widget);
// Sets or clears it, applies its palette to the subtree and sends the widget's
// appearanceChanged once.
void setAppearance(QWidget* widget, std::optional<Appearance> appearance);
AppearanceNotifier* appearanceNotifier(QWidget* widget);
// The nearest own appearance up the tree, else the application's.
Appearance effectiveAppearance(const QWidget* widget);

// Named colours as each appearance shows them.
enum class SystemColor {
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    windowBackground,
    controlAccent,
    selectedContentBackground,
    shadow,
    darkGray,
    lightGray,
    separator,
    grid,
    text,
    controlBackground,
    // The text of a selected row in the key window.
    alternateSelectedControlText,
};
QColor systemColor(SystemColor color, Appearance appearance = Appearance::current());

}
