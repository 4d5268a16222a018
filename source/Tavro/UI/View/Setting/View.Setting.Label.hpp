#pragma once

#include "Internal/Preference.Clearable.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Sturdel/Description.hpp"

#include <QLabel>
#include <QString>

#include <cmath>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace tavro {

// The caption beside a setting control: its tool tip tells the defaults of the values
// it is bound to, followed by "Double-click to reset.", and a double click resets each
// of them. The tool tip given by the scene or by anyone's setToolTip is the designed
// one; the label shows it composed. Holds its clearables (and so the values) strongly.
// Main thread only.
class SettingLabel : public QLabel, public platform::ui::NibAwaking {
    Q_OBJECT

public:
    using Clearables = std::vector<std::shared_ptr<internal::Clearable>>;

    explicit SettingLabel(QWidget* parent = nullptr);

    // Written directly, neither recomposes the tool tip.
    const Clearables& values() const { return m_values; }
    void setValues(Clearables values) { m_values = std::move(values); }
    const std::optional<QString>& defaults() const { return m_defaults; }
    void setDefaults(std::optional<QString> defaults) { m_defaults = std::move(defaults); }
    const std::optional<QString>& originalToolTip() const { return m_originalToolTip; }
    void setOriginalToolTip(std::optional<QString> toolTip);

    // Each bind replaces what was bound before, then recomposes the tool tip.
    virtual void bind(Clearables values, std::optional<QString> description = std::nullopt);
    void bind(std::shared_ptr<internal::Clearable> value, std::optional<QString> description = std::nullopt);

    // Values with a default: "Default is …." or "Defaults are a, b and c.", and their
    // clears, in order.
    template<class Defaulting>
        requires requires(Defaulting& value) {
            value.defaultValue();
            value.clear();
        }
    void bind(const std::vector<std::shared_ptr<Defaulting>>& values)
    {
        std::vector<QString> described;
        Clearables clearables;
        for (const auto& value : values) {
            described.push_back(describe(value->defaultValue()));
            clearables.push_back(internal::Clearable::of(value));
        }
        bind(std::move(clearables), describeDefaults(described));
    }
    template<class Defaulting>
        requires requires(Defaulting& value) {
            value.defaultValue();
            value.clear();
        }
    void bind(const std::shared_ptr<Defaulting>& value)
    {
        bind(std::vector<std::shared_ptr<Defaulting>> { value });
    }

    // How one default reads: on/off, ∞, a number's shortest text (17.5, 1.0), a text as it is.
    template<class T>
    static QString describe(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? QStringLiteral("on") : QStringLiteral("off");
        } else if constexpr (std::is_same_v<T, QString>) {
            return value;
        } else {
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isinf(value) && value > 0)
                    return QStringLiteral("∞");
            }
            return QString::fromStdString(sturdel::describe(value));
        }
    }
    static std::optional<QString> describeDefaults(const std::vector<QString>& described);

    void awakeFromNib() override;

protected:
    bool event(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void update();

private:
    Clearables m_values;
    std::optional<QString> m_defaults;
    std::optional<QString> m_originalToolTip;
    bool m_composing = false;
};

}
