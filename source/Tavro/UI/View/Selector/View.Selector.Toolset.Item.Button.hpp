#pragma once

#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/Responder.hpp"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace tavro {

// A borderless icon button of the toolset. A click on the inner button reaches the
// item's own target as the item's action, with the item as sender; nothing goes up
// a responder chain. Main thread only.
class ScreenSelectorToolsetButtonItem : public ScreenSelectorToolsetItemView, public platform::ui::Responder {
    Q_OBJECT
    // Holds a std::optional<platform::ui::Image>; an empty variant is none.
    Q_PROPERTY(QVariant image READ imageVariant WRITE setImageVariant)

public:
    using OptionalImage = std::optional<platform::ui::Image>;

    explicit ScreenSelectorToolsetButtonItem(QWidget* parent = nullptr);

    void initialize() override;

    // The inner button while it lives.
    platform::ui::Button* button() const { return m_button; }

    // None while the inner title is empty; none writes an empty title.
    std::optional<QString> title() const;
    void setTitle(const std::optional<QString>& title);

    virtual OptionalImage image() const { return m_image; }
    // Stored, then copied to the inner button.
    virtual void setImage(OptionalImage image);
    QVariant imageVariant() const;
    void setImageVariant(const QVariant& image);

    // The inner button's; the item itself stays enabled.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    void handleButtonAction(QObject* sender);

    QString accessibilityRole() const override { return QStringLiteral("AXButton"); }

protected:
    bool event(QEvent* event) override;

private:
    void showImage();

    QPointer<platform::ui::Button> m_button;
    OptionalImage m_image;
};

// The record and stop button: a template image shows red, and a darker red while
// pressed; any other image shows as given. Main thread only.
class ScreenSelectorRecordToolsetButtonItem : public ScreenSelectorToolsetButtonItem {
    Q_OBJECT

public:
    using ScreenSelectorToolsetButtonItem::ScreenSelectorToolsetButtonItem;

    static QColor tintColor();
    // The tint blended a quarter of the way to black.
    static QColor alternateTintColor();

    // What the inner button shows (the tinted picture after a template was written).
    OptionalImage image() const override { return m_shown; }
    void setImage(OptionalImage image) override;

    // How many images were tinted; a picture tinted before comes from the cache.
    int tintings() const { return m_tintings; }

private:
    struct Tinted {
        platform::ui::Image source;
        platform::ui::Image image;
        platform::ui::Image alternate;
    };
    const Tinted& tinted(const platform::ui::Image& source);

    OptionalImage m_shown;
    std::vector<Tinted> m_cache;
    int m_tintings = 0;
};

}

Q_DECLARE_METATYPE(std::optional<platform::ui::Image>)
