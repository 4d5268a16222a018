#pragma once

#include "Tavro/UI/Component/Component.hpp"

#include "Platform/UI/Button.hpp"

#include <utility>

namespace tavro {

// A button with the set-up hook of Component: `make` and scene factories call
// `initialize()` once the object is whole. Main thread only.
class Button : public platform::ui::Button {
    Q_OBJECT

public:
    template<class T = Button, class... Arguments>
    static T* make(Arguments&&... arguments)
    {
        return makeInitialized<T>(std::forward<Arguments>(arguments)...);
    }

    explicit Button(QWidget* parent = nullptr) : platform::ui::Button(parent) { }

    virtual void initialize() { }
};

// For a button whose image sits left of its title: image and title centred together
// as one group, `iconLabelGap` apart, on whole pixels. Other positions are laid out as
// the platform does. Main thread only.
class ButtonCell : public platform::ui::ButtonCell {
    Q_OBJECT
    Q_PROPERTY(double iconLabelGap READ iconLabelGap WRITE setIconLabelGap)

public:
    struct ImageTitleRect {
        QRectF image;
        QRectF title;
    };

    double iconLabelGap() const { return m_iconLabelGap; }
    void setIconLabelGap(double gap) { m_iconLabelGap = gap; }

    // The group of image and title for `bounds`, from the platform's own rectangles.
    virtual ImageTitleRect imageTitleRect(const QRectF& bounds) const;
    // The same from given platform rectangles and title width.
    static ImageTitleRect imageTitleRect(const QRectF& bounds, const QRectF& platformImage, const QRectF& platformTitle,
        double titleTextWidth, double gap);

    QRectF imageRect(const QRectF& bounds) const override;
    QRectF titleRect(const QRectF& bounds) const override;

private:
    bool laysOutGroup() const;
    double m_iconLabelGap = 5.0;
};

}
