#pragma once

#include "Tavro/UI/View.hpp"

#include "Platform/UI/Accessibility.hpp"

#include <QColor>
#include <QLinearGradient>
#include <QWidget>

#include <array>

namespace tavro {

// The library's side bar container, a toolbar to accessibility.
class LibrarySideBarView : public QWidget, public platform::ui::AccessibilityElement {
    Q_OBJECT

public:
    explicit LibrarySideBarView(QWidget* parent = nullptr) : QWidget(parent) { }

    QString accessibilityRole() const override { return QStringLiteral("AXToolbar"); }
};

// A strip of shadow along the edge of the library's header or footer: a hairline in
// the border colour, and a shadow fading away from it. Clicks and scrolling go through
// it to the list beneath; everything else of the strip stays transparent. Border and
// shadow are worked out afresh at each paint, so appearance and grid colour changes
// show at the next one. Main thread only.
class LibrarySideBarShadowView : public View {
    Q_OBJECT

public:
    explicit LibrarySideBarShadowView(QWidget* parent = nullptr);

    // The hairline's colour: the library table's grid colour while this strip lies
    // directly in a library view showing the table, else `mainBorderColor()`.
    QColor borderColor() const;
    // The shadow's start and end under the current appearance: the shadow colour at
    // alpha 0.2 when it is dark, 0.05 otherwise, then at alpha 0.
    static std::array<QColor, 2> gradientColors();
    // The fallback hairline colour, the system separator colour, made once.
    static QColor mainBorderColor();

protected:
    // The shadow between two points, stops at 0 and 1.
    static QLinearGradient gradient(QPointF start, QPointF end);
};

// Hairline along the top, shadow fading downwards from just beneath it.
class LibraryHeaderShadowView : public LibrarySideBarShadowView {
    Q_OBJECT

public:
    explicit LibraryHeaderShadowView(QWidget* parent = nullptr) : LibrarySideBarShadowView(parent) { }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Hairline along the bottom, shadow fading upwards from just above it.
class LibraryFooterShadowView : public LibrarySideBarShadowView {
    Q_OBJECT

public:
    explicit LibraryFooterShadowView(QWidget* parent = nullptr) : LibrarySideBarShadowView(parent) { }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}
