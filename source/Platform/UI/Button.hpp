#pragma once

#include "Platform/UI/Control.hpp"
#include "Platform/UI/MenuItem.hpp"

#include <QIcon>
#include <QPainter>
#include <QObject>
#include <QPushButton>
#include <QRectF>
#include <QSizeF>

#include <memory>

namespace platform::ui {

class Button;
class Image;

// Where a button's image sits against its title, with AppKit's raw values.
enum class ImagePosition {
    noImage = 0,
    imageOnly = 1,
    imageLeft = 2,
    imageRight = 3,
    imageBelow = 4,
    imageAbove = 5,
    imageOverlaps = 6,
    imageLeading = 7,
    imageTrailing = 8,
};

// The look of a button's bezel, with AppKit's raw values.
enum class BezelStyle {
    rounded = 1,
    regularSquare = 2,
    disclosure = 5,
    shadowlessSquare = 6,
    circular = 7,
    texturedSquare = 8,
    helpButton = 9,
    smallSquare = 10,
    texturedRounded = 11,
    roundRect = 12,
    recessed = 13,
    roundedDisclosure = 14,
    inlineStyle = 15,
};

// How a button behaves when clicked: a push button, a toggle that stays in, a check
// box (switch) or a radio button.
enum class ButtonType { push, toggle, switchButton, radio };

// The layout of a button's image and title. For the image-left position the button
// draws its image and title into these rectangles; every other position is drawn by
// the style itself. A QObject, so that subclasses may offer properties by name.
// Owned by its button. Main thread only.
class ButtonCell : public QObject {
    Q_OBJECT

public:
    ButtonCell() = default;

    Button* controlView() const { return m_controlView; }

    // For image-left: the image's size at the left of the style's contents rectangle,
    // centred vertically; the title takes the rest of that rectangle to its right.
    virtual QRectF imageRect(const QRectF& bounds) const;
    virtual QRectF titleRect(const QRectF& bounds) const;
    // The title's size in the button's font, on one line.
    QSizeF attributedTitleSize() const;

    // The drawing steps of an image-left button: the bezel (only for a bordered
    // button), then the interior. By default the bezel is the style's bevel and the
    // interior the image and the title in their rectangles, the title aligned by the
    // button's alignment.
    virtual void drawBezel(QPainter& painter, const QRectF& frame, Button& view) const;
    virtual void drawInterior(QPainter& painter, const QRectF& frame, Button& view) const;

private:
    friend class Button;
    QRectF contentsRect(const QRectF& bounds) const;
    Button* m_controlView = nullptr;
};

// A button with a title, an optional image, an image position and a state. Its action
// goes when the user clicks it; a toggle, switch or radio button flips its state
// first. Main thread only.
class Button : public QPushButton, public Control {
    Q_OBJECT

public:
    explicit Button(QWidget* parent = nullptr);
    ~Button() override;

    QString title() const { return text(); }
    void setTitle(const QString& title);
    QIcon image() const { return icon(); }
    // The image at its own size in points.
    void setImage(const QIcon& image, QSize size);
    void setImage(const Image& image);
    // Shown in place of the image while the button is held down (momentary change);
    // a null icon keeps the image.
    QIcon alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QIcon& image);
    // The image the button shows now: the alternate one while it is held down.
    QIcon shownImage() const { return isDown() && !m_alternateImage.isNull() ? m_alternateImage : icon(); }
    QSizeF imageSize() const { return icon().isNull() ? QSizeF() : QSizeF(iconSize()); }
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position);

    ButtonType buttonType() const { return m_type; }
    void setButtonType(ButtonType type);
    ControlState state() const { return isChecked() ? ControlState::on : ControlState::off; }
    void setState(ControlState state) { setChecked(state == ControlState::on); }

    std::any objectValue() const override { return static_cast<int>(state()); }
    void setObjectValue(std::any value) override;
    double doubleValue() const override { return static_cast<int>(state()); }
    void setDoubleValue(double value) override { setState(value != 0 ? ControlState::on : ControlState::off); }

    // A borderless button draws no bezel of its own and is flat; a bordered one asks
    // its cell for the bezel (which the style draws flat for a flat button).
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    BezelStyle bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(BezelStyle style);
    // The title's horizontal alignment within its rectangle.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    ButtonCell& cell() const { return *m_cell; }
    void setCell(std::unique_ptr<ButtonCell> cell);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ButtonCell;
    std::unique_ptr<ButtonCell> m_cell;
    QIcon m_alternateImage;
    ImagePosition m_imagePosition = ImagePosition::noImage;
    BezelStyle m_bezelStyle = BezelStyle::rounded;
    bool m_bordered = true;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    ButtonType m_type = ButtonType::push;
};

}
