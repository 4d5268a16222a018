#pragma once

#include "Platform/Foundation/NumberFormatter.hpp"
#include "Platform/UI/Control.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/Stepper.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"
#include "Tavro/UI/Component/Component.Slider.hpp"
#include "Tavro/UI/Component/Component.TextField.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavro {

// One number edited through three direct children kept in step: a StepperTextField, a
// stepper and a Slider (subclasses count). Typed text is checked against the validator
// and never clamped, read in the C syntax or the user's locale, and shown at the chosen
// precision; an entry that was not taken snaps back with the system beep when editing
// ends. Every accepted edit is stored in `value` and then sent as the action. The state
// cells share one lock, never held across a view update or a send. Main thread only.
class NumericSetting : public platform::ui::ControlWidget, public platform::ui::NibAwaking, public SettingControlProtocol<double> {
    Q_OBJECT

public:
    // The accepted numbers: [minimum, maximum], or [minimum, +∞) without a maximum.
    // NaN is never inside. A NaN minimum or one above the maximum stops the program.
    class Validator {
    public:
        explicit Validator(double minimum, std::optional<double> maximum = std::nullopt);
        double minimum() const { return m_minimum; }
        std::optional<double> maximum() const { return m_maximum; }
        bool validate(double number) const;
        friend bool operator==(const Validator&, const Validator&) = default;

    private:
        double m_minimum;
        std::optional<double> m_maximum;
    };

    explicit NumericSetting(QWidget* parent = nullptr);
    ~NumericSetting() override;

    platform::ui::Outlet<SettingLabel> labelOutlet { this, "label" };

    using SettingControlProtocol<double>::bind;
    // Precision first (when given), then the validator (when a minimum is given; a
    // maximum alone sets nothing), then the bound default, then the common binding.
    std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::MutableDefaulting<double>> bound, double minimum,
        std::optional<double> maximum = std::nullopt);
    std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::MutableDefaulting<double>> bound, std::optional<int> precision,
        std::optional<double> minimum, std::optional<double> maximum);

    SettingLabel* label() const override { return labelOutlet.get(); }
    // Writing refreshes the views and never sends the action.
    std::optional<double> value() const override;
    void setValue(std::optional<double> value) override;
    std::optional<double> defaultValue() const;
    void setDefaultValue(std::optional<double> value);
    // Digits after the point, none for no formatter (the shortest decimal form then).
    void setPrecision(std::optional<int> precision);
    std::optional<Validator> validator() const;
    void setValidator(std::optional<Validator> validator);
    // The stepper's step only: the slider keeps the rounding read at wiring.
    void setIncrement(double increment);

    // Absent reads 0.
    double doubleValue() const override;
    void setDoubleValue(double value) override;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    // Truncated toward zero; NaN reads 0, and ±∞ or numbers past the 64-bit range
    // saturate at its limits.
    std::int64_t integerValue() const;
    std::any objectValue() const override { return doubleValue(); }
    void setObjectValue(std::any value) override;

    bool isEditing() const { return m_isEditing.get(); }
    // "<NumericSetting: 0x…>", the start of every structure fault's message.
    QString description() const;

    platform::ui::TextField* textField() const { return m_textField.data(); }
    platform::ui::Stepper* stepper() const { return m_stepper.data(); }
    platform::ui::Slider* slider() const { return m_slider.data(); }

    // Finds and wires the three views, then shows the value.
    void awakeFromNib() override;

    // Whether typed text may stand: empty, or a number the validator (if any) takes.
    bool validate(const QString& text) const;
    // C syntax over the whole text, then "∞", then the formatter's reading.
    std::optional<double> number(const QString& text) const;
    // "∞" for +∞, "" for absent, else the formatter's text or the shortest decimal form.
    QString text(std::optional<double> number) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void wire();
    void update();
    void receive(double number);
    void setIsEditing(bool editing);
    void abandonTypedText();

    std::shared_ptr<sturdel::Lock> m_lock = sturdel::Lock::make();
    sturdel::Atomic<std::optional<double>> m_value { 0.0, m_lock };
    sturdel::Atomic<std::optional<double>> m_default { std::nullopt, m_lock };
    sturdel::Atomic<bool> m_isEditing { false, m_lock };
    sturdel::Atomic<std::optional<Validator>> m_validator { std::nullopt, m_lock };
    sturdel::Atomic<std::shared_ptr<platform::foundation::NumberFormatter>> m_formatter { nullptr, m_lock };

    platform::reactive::DisposablePtr m_harkline;
    QPointer<StepperTextField> m_textField;
    QPointer<platform::ui::Stepper> m_stepper;
    QPointer<platform::ui::Slider> m_slider;
};

}
