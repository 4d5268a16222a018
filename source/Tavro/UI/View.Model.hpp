#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/TableCellView.hpp"
#include "Tavro/UI/View.hpp"

#include <any>
#include <memory>

namespace tavro {

// Holds a view model and its subscriptions for exactly as long as it is assigned:
// every write of the model (the same one and null included) calls bind with the new
// model, then replaces the held subscriptions, so the new ones start before the old
// ones end. Construction binds nothing. Main thread only.
template<class Model>
class ModelBinding {
public:
    virtual ~ModelBinding() = default;

    std::shared_ptr<Model> model() const { return m_model; }
    virtual void setModel(std::shared_ptr<Model> model)
    {
        m_model = std::move(model);
        auto subscriptions = m_model ? bind(m_model) : nullptr;
        m_harkline = subscriptions ? bindle::autodispose(std::move(subscriptions)) : nullptr;
    }

protected:
    // Subscribes to the model's values and returns what ends those subscriptions, or null.
    virtual platform::reactive::DisposablePtr bind(const std::shared_ptr<Model>&) { return nullptr; }

    // The platform's slot for a represented value and the model are one value; a value
    // that holds no std::shared_ptr<Model> unbinds.
    std::any modelSlot() const { return m_model ? std::any(m_model) : std::any(); }
    void setModelSlot(const std::any& value)
    {
        auto* held = std::any_cast<std::shared_ptr<Model>>(&value);
        setModel(held ? *held : nullptr);
    }
    bool isBound() const { return m_harkline != nullptr; }

private:
    bindle::AutodisposablePtr m_harkline;
    std::shared_ptr<Model> m_model;
};

template<class Model>
class ModelViewController : public ViewController, public ModelBinding<Model> {
public:
    std::any representedObject() const override { return this->modelSlot(); }
    void setRepresentedObject(std::any object) override { this->setModelSlot(object); }

protected:
    ModelViewController() = default;
};

template<class Model>
class ModelTableCellView : public platform::ui::TableCellView, public ModelBinding<Model> {
public:
    explicit ModelTableCellView(QWidget* parent = nullptr) : TableCellView(parent) { }
    std::any objectValue() const override { return this->modelSlot(); }
    void setObjectValue(std::any value) override { this->setModelSlot(value); }
};

template<class Model>
class ModelMenuItem : public platform::ui::MenuItem, public ModelBinding<Model> {
public:
    explicit ModelMenuItem(const QString& title = {}, const QString& action = {}, const QString& keyEquivalent = {})
        : MenuItem(title, action, keyEquivalent)
    {
    }
    std::any representedObject() const override { return this->modelSlot(); }
    void setRepresentedObject(std::any object) override { this->setModelSlot(object); }
};

}
