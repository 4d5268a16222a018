#pragma once

#include <QAccessible>
#include <QString>

namespace platform::ui {

// A widget that names its accessibility role the way the platform's accessibility
// API does ("AXButton", "AXTextField"). Mixed into a QWidget subclass; the factory
// below turns the role into Qt's. Such a widget is never ignored. Main thread only.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;
    virtual QString accessibilityRole() const = 0;
};

// Qt's role for a platform role name; Client (a plain element) for names it does not know.
QAccessible::Role accessibleRole(const QString& platformRole);

// Installs, once per process, the factory that gives every AccessibilityElement widget
// an interface with its role. Safe to call again. Main thread.
void installAccessibilityFactory();

}
