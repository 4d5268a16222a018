#include "Motari/Layer/Layer.hpp"

#include "Platform/Foundation/MainQueue.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QObject>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace motari {

// Ties a layer to its widget: a child object of the widget (so it goes with it)
// that owns the layer and watches the widget being moved or resized by others.
class Layer::Host final : public QObject {
public:
    Host(QWidget* widget, std::shared_ptr<Layer> layer)
        : QObject(widget)
        , layer(std::move(layer))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == parent())
            layer->adoptWidgetGeometry();
        return false;
    }

    const std::shared_ptr<Layer> layer;
};

std::shared_ptr<Layer> Layer::make()
{
    return std::shared_ptr<Layer>(new Layer());
}

Layer::Layer() = default;

Layer::~Layer()
{
    for (Running& running : m_running)
        stopDriver(running);
}

std::shared_ptr<Layer> Layer::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    for (QObject* child : widget->children()) {
        if (auto* host = dynamic_cast<Host*>(child))
            return host->layer;
    }
    return nullptr;
}

std::shared_ptr<Layer> Layer::attach(QWidget* widget)
{
    if (auto existing = of(widget))
        return existing;
    auto layer = make();
    layer->m_widget = widget;
    QRect const geometry = widget->geometry();
    layer->m_model.position = {static_cast<double>(geometry.x()), static_cast<double>(geometry.y())};
    layer->m_model.bounds = petrin::Rect::make(0, 0, geometry.width(), geometry.height());
    if (auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect())) {
        layer->m_opacityEffect = effect;
        layer->m_model.opacity = effect->opacity();
    }
    new Host(widget, layer);
    return layer;
}

void Layer::setOpacity(double opacity) { setValue("opacity", opacity); }
void Layer::setPosition(petrin::Point position) { setValue("position", position); }
void Layer::setBounds(const petrin::Rect& bounds) { setValue("bounds", bounds); }
void Layer::setSublayerTransform(const Transform3D& transform) { setValue("sublayerTransform", transform); }

std::optional<LayerValue> Layer::read(const Values& values, std::string_view keyPath)
{
    if (keyPath == "opacity")
        return values.opacity;
    if (keyPath == "position")
        return values.position;
    if (keyPath == "position.x")
        return values.position.x;
    if (keyPath == "position.y")
        return values.position.y;
    if (keyPath == "bounds")
        return values.bounds;
    if (keyPath == "bounds.origin")
        return values.bounds.origin;
    if (keyPath == "bounds.size")
        return values.bounds.size;
    if (keyPath == "bounds.width")
        return values.bounds.size.width;
    if (keyPath == "bounds.height")
        return values.bounds.size.height;
    if (keyPath == "sublayerTransform")
        return values.sublayerTransform;
    if (keyPath == "sublayerTransform.scale") {
        Transform3D const& t = values.sublayerTransform;
        return (t.scaleX() + t.scaleY() + t.scaleZ()) / 3;
    }
    return std::nullopt;
}

void Layer::write(Values& values, std::string_view keyPath, const LayerValue& value)
{
    auto const* number = std::get_if<double>(&value);
    if (keyPath == "opacity" && number)
        values.opacity = *number;
    else if (keyPath == "position" && std::holds_alternative<petrin::Point>(value))
        values.position = std::get<petrin::Point>(value);
    else if (keyPath == "position.x" && number)
        values.position.x = *number;
    else if (keyPath == "position.y" && number)
        values.position.y = *number;
    else if (keyPath == "bounds" && std::holds_alternative<petrin::Rect>(value))
        values.bounds = std::get<petrin::Rect>(value);
    else if (keyPath == "bounds.origin" && std::holds_alternative<petrin::Point>(value))
        values.bounds.origin = std::get<petrin::Point>(value);
    else if (keyPath == "bounds.size" && std::holds_alternative<petrin::Size>(value))
        values.bounds.size = std::get<petrin::Size>(value);
    else if (keyPath == "bounds.width" && number)
        values.bounds.size.width = *number;
    else if (keyPath == "bounds.height" && number)
        values.bounds.size.height = *number;
    else if (keyPath == "sublayerTransform" && std::holds_alternative<Transform3D>(value))
        values.sublayerTransform = std::get<Transform3D>(value);
    else if (keyPath == "sublayerTransform.scale" && number) {
        values.sublayerTransform.m[0] = *number;
        values.sublayerTransform.m[5] = *number;
        values.sublayerTransform.m[10] = *number;
    }
}

std::optional<LayerValue> Layer::value(std::string_view keyPath) const
{
    return read(m_model, keyPath);
}

void Layer::setValue(std::string_view keyPath, const LayerValue& value)
{
    write(m_model, keyPath, value);
    apply();
}

std::optional<LayerValue> Layer::presentationValue(std::string_view keyPath) const
{
    return read(presentation(), keyPath);
}

Layer::Values Layer::presentation() const
{
    Values values = m_model;
    for (Running const& running : m_running) {
        if (!running.animation.keyPath || !running.from)
            continue;
        std::string const& keyPath = *running.animation.keyPath;
        std::optional<LayerValue> const to = running.animation.toValue ? running.animation.toValue : read(m_model, keyPath);
        if (!to)
            continue;
        double const eased = running.animation.timingFunction.value_or(TimingFunction::linear()).value(running.progress);
        write(values, keyPath, interpolate(*running.from, *to, eased));
    }
    return values;
}

void Layer::apply()
{
    QWidget* const widget = m_widget.data();
    if (!widget)
        return;
    Values const shown = presentation();
    if (shown.opacity != 1 || m_opacityEffect) {
        if (!m_opacityEffect) {
            m_opacityEffect = new QGraphicsOpacityEffect(widget);
            widget->setGraphicsEffect(m_opacityEffect);
        }
        m_opacityEffect->setOpacity(shown.opacity);
    }
    QRect const geometry(static_cast<int>(std::lround(shown.position.x)), static_cast<int>(std::lround(shown.position.y)),
        static_cast<int>(std::lround(shown.bounds.width())), static_cast<int>(std::lround(shown.bounds.height())));
    if (widget->geometry() != geometry) {
        m_isApplying = true;
        widget->setGeometry(geometry);
        m_isApplying = false;
    }
    widget->update();
}

bool Layer::isAnimatingGeometry() const
{
    return std::any_of(m_running.begin(), m_running.end(), [](const Running& running) {
        return running.animation.keyPath
            && (running.animation.keyPath->starts_with("position") || running.animation.keyPath->starts_with("bounds"));
    });
}

void Layer::adoptWidgetGeometry()
{
    QWidget* const widget = m_widget.data();
    if (!widget || m_isApplying || isAnimatingGeometry())
        return;
    // Someone else (a layout, a caller of setGeometry) moved the widget: that is
    // the new model. Fractions survive when the widget still shows them rounded.
    QRect const geometry = widget->geometry();
    if (std::lround(m_model.position.x) != geometry.x() || std::lround(m_model.position.y) != geometry.y())
        m_model.position = {static_cast<double>(geometry.x()), static_cast<double>(geometry.y())};
    if (std::lround(m_model.bounds.width()) != geometry.width() || std::lround(m_model.bounds.height()) != geometry.height())
        m_model.bounds.size = {static_cast<double>(geometry.width()), static_cast<double>(geometry.height())};
}

std::uint64_t Layer::addAnimation(const BasicAnimation& animation, const std::string& key)
{
    Running running;
    running.key = key;
    running.animation = animation;
    running.serial = m_nextSerial++;
    if (animation.keyPath)
        running.from = animation.fromValue ? animation.fromValue : presentationValue(*animation.keyPath);
    removeAnimation(key);

    // Not a child of the widget: an animation whose widget goes away still runs to
    // its end and reports it, instead of vanishing with the widget unreported.
    auto* driver = new QVariantAnimation();
    double const seconds = animation.duration > 0 ? animation.duration : 0.25;
    driver->setDuration(std::max(1, static_cast<int>(std::lround(std::fmin(seconds, 1e6) * 1000))));
    driver->setStartValue(0.0);
    driver->setEndValue(1.0);
    std::weak_ptr<Layer> weak = weak_from_this();
    std::uint64_t const serial = running.serial;
    QObject::connect(driver, &QVariantAnimation::valueChanged, driver, [weak, serial](const QVariant& value) {
        auto layer = weak.lock();
        if (!layer)
            return;
        for (Running& entry : layer->m_running) {
            if (entry.serial == serial) {
                entry.progress = value.toDouble();
                layer->apply();
                return;
            }
        }
    });
    QObject::connect(driver, &QAbstractAnimation::finished, driver, [weak, serial] {
        if (auto layer = weak.lock())
            layer->finish(serial);
    });
    running.driver = driver;
    m_running.push_back(std::move(running));
    apply();
    driver->start(QAbstractAnimation::DeleteWhenStopped);
    return serial;
}

void Layer::stopDriver(Running& running)
{
    if (QVariantAnimation* driver = running.driver.data()) {
        QObject::disconnect(driver, nullptr, nullptr, nullptr);
        driver->stop();
        driver->deleteLater();
    }
    running.driver = nullptr;
}

void Layer::finish(std::uint64_t serial)
{
    auto const entry = std::find_if(m_running.begin(), m_running.end(), [serial](const Running& r) { return r.serial == serial; });
    if (entry == m_running.end())
        return;
    BasicAnimation const finished = std::move(entry->animation);
    m_running.erase(entry);
    // Removed on completion: the widget shows the model again before anyone hears of it.
    apply();
    if (finished.delegate)
        finished.delegate->animationDidStop(finished, true);
}

void Layer::removeAnimation(std::string_view key)
{
    auto const entry = std::find_if(m_running.begin(), m_running.end(), [key](const Running& r) { return r.key == key; });
    if (entry == m_running.end())
        return;
    stopDriver(*entry);
    BasicAnimation removed = std::move(entry->animation);
    m_running.erase(entry);
    apply();
    reportStopped(std::move(removed), false);
}

void Layer::removeAllAnimations()
{
    while (!m_running.empty())
        removeAnimation(m_running.front().key);
}

void Layer::reportStopped(BasicAnimation animation, bool finished)
{
    if (!animation.delegate)
        return;
    platform::foundation::MainQueue::async([animation = std::move(animation), finished] {
        animation.delegate->animationDidStop(animation, finished);
    });
}

const BasicAnimation* Layer::animation(std::string_view key) const
{
    for (Running const& running : m_running) {
        if (running.key == key)
            return &running.animation;
    }
    return nullptr;
}

std::uint64_t Layer::animationSerial(std::string_view key) const
{
    for (Running const& running : m_running) {
        if (running.key == key)
            return running.serial;
    }
    return 0;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (Running const& running : m_running)
        keys.push_back(running.key);
    return keys;
}

}
