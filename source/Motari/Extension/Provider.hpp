#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string_view>

namespace motari {

class Layer;
class ViewAnimationGroup;

// Supplies the layer an animation moves.
class LayerProvider {
public:
    virtual ~LayerProvider() = default;
    virtual std::shared_ptr<Layer> layer() const = 0;
};

// Supplies a view, and its layer: the view's own, or a new one attached to it
// (the view becomes layer-backed, redrawn on demand).
class ViewProvider : public LayerProvider {
public:
    virtual QWidget* view() const = 0;
    std::shared_ptr<Layer> layer() const override;
    // A new group for the view: `motari(view).group()->fadeIn().start()`.
    std::shared_ptr<ViewAnimationGroup> group() const;
};

// The provider of one view.
class ViewMotari final : public ViewProvider {
public:
    explicit ViewMotari(QWidget* view)
        : m_view(view)
    {
    }
    QWidget* view() const override { return m_view.data(); }

private:
    QPointer<QWidget> m_view;
};

// The provider of one layer.
class LayerMotari final : public LayerProvider {
public:
    explicit LayerMotari(std::shared_ptr<Layer> layer)
        : m_layer(std::move(layer))
    {
    }
    std::shared_ptr<Layer> layer() const override { return m_layer; }

private:
    std::shared_ptr<Layer> m_layer;
};

inline ViewMotari motari(QWidget* view) { return ViewMotari(view); }
inline LayerMotari motari(std::shared_ptr<Layer> layer) { return LayerMotari(std::move(layer)); }

// Whether an animation sits under the key path in the layer (or the view's
// layer); false for a key path without a text form.
bool isAnimating(const Layer& layer, std::optional<std::string_view> keyPath);
bool isAnimating(const QWidget* view, std::optional<std::string_view> keyPath);

}
