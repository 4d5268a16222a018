#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"

#include "Bindle/Controls.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Sturdel/Description.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/UI/View/Setting/View.Setting.AssertionFailure.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

#include <QEvent>
#include <QtGlobal>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <utility>

namespace tavro {

namespace {

const QString infinity = QStringLiteral("∞");

std::shared_ptr<platform::foundation::NumberFormatter> formatter(int precision)
{
    auto made = platform::foundation::NumberFormatter::make();
    // Whole numbers read as whole numbers ("10", not "10.0"), as elsewhere on the desktop.
    made->setMinimumFractionDigits(0);
    made->setMaximumFractionDigits(precision);
    return made;
}

// strtod in the "C" locale over the whole text: sign, point, exponent, hex floats,
// inf, infinity and nan, and nothing around them.
std::optional<double> cNumber(const QString& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    auto bytes = text.toUtf8();
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    char* end = nullptr;
    double number = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return number;
}

}

NumericSetting::Validator::Validator(double minimum, std::optional<double> maximum)
    : m_minimum(minimum)
    , m_maximum(maximum)
{
    if (std::isnan(minimum))
        sturdel::fatal("NumericSetting.Validator needs a minimum that is a number.");
    if (maximum && !(minimum <= *maximum))
        sturdel::fatal("NumericSetting.Validator needs a minimum of " + sturdel::describe(minimum) + " at most its maximum of "
            + sturdel::describe(*maximum) + ".");
}

bool NumericSetting::Validator::validate(double number) const
{
    if (std::isnan(number) || number < m_minimum)
        return false;
    if (m_maximum)
        return number <= *m_maximum;
    return number < std::numeric_limits<double>::infinity();
}

NumericSetting::NumericSetting(QWidget* parent)
    : platform::ui::ControlWidget(parent)
{
    m_formatter.set(formatter(1));
}

NumericSetting::~NumericSetting()
{
    if (m_harkline)
        m_harkline->dispose();
}

std::shared_ptr<sturdel::Disposable> NumericSetting::bind(std::shared_ptr<sturdel::MutableDefaulting<double>> bound, double minimum,
    std::optional<double> maximum)
{
    return bind(std::move(bound), std::nullopt, minimum, maximum);
}

std::shared_ptr<sturdel::Disposable> NumericSetting::bind(std::shared_ptr<sturdel::MutableDefaulting<double>> bound,
    std::optional<int> precision, std::optional<double> minimum, std::optional<double> maximum)
{
    if (precision)
        setPrecision(precision);
    if (minimum)
        setValidator(Validator(*minimum, maximum));
    // The bound default is what an emptied field falls back to, shown as its placeholder.
    setDefaultValue(bound->defaultValue());
    return SettingControlProtocol<double>::bind(std::move(bound));
}

std::optional<double> NumericSetting::value() const
{
    return m_value.get();
}

void NumericSetting::setValue(std::optional<double> value)
{
    m_value.set(value);
    update();
}

std::optional<double> NumericSetting::defaultValue() const
{
    return m_default.get();
}

void NumericSetting::setDefaultValue(std::optional<double> value)
{
    m_default.set(value);
    update();
}

void NumericSetting::setPrecision(std::optional<int> precision)
{
    m_formatter.set(precision ? formatter(std::max(0, *precision)) : nullptr);
    update();
}

std::optional<NumericSetting::Validator> NumericSetting::validator() const
{
    return m_validator.get();
}

void NumericSetting::setValidator(std::optional<Validator> validator)
{
    m_validator.set(validator);
}

void NumericSetting::setIncrement(double increment)
{
    if (auto* stepper = m_stepper.data())
        stepper->setIncrement(increment);
}

double NumericSetting::doubleValue() const
{
    return value().value_or(0);
}

void NumericSetting::setDoubleValue(double value)
{
    setValue(value);
}

std::int64_t NumericSetting::integerValue() const
{
    double number = std::trunc(doubleValue());
    if (std::isnan(number))
        return 0;
    // 2^63 is the first double past the range; the lowest limit is exact.
    if (number >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (number <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
}

void NumericSetting::setObjectValue(std::any value)
{
    setValue(platform::ui::numberIn(value));
}

QString NumericSetting::description() const
{
    return QString::asprintf("<NumericSetting: %p>", static_cast<const void*>(this));
}

void NumericSetting::awakeFromNib()
{
    wire();
    update();
}

void NumericSetting::wire()
{
    StepperTextField* field = nullptr;
    platform::ui::Stepper* stepper = nullptr;
    Slider* slider = nullptr;
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto* child : children) {
        if (!field)
            field = qobject_cast<StepperTextField*>(child);
        if (!stepper)
            stepper = qobject_cast<platform::ui::Stepper*>(child);
        if (!slider)
            slider = qobject_cast<Slider*>(child);
    }
    const std::pair<bool, const char*> found[] = { { field != nullptr, "StepperTextField" }, { stepper != nullptr, "NSStepper" },
        { slider != nullptr, "Slider" } };
    for (auto [present, name] : found) {
        if (!present) {
            assertionFailure(description() + " couldn't find a " + name + " instance.");
            return;
        }
    }
    if (children.size() != 3)
        sturdel::fatal((description() + " found an unexpected number of subviews.").toStdString());
    if (field->stepper() && field->stepper() != stepper)
        sturdel::fatal((description() + " appears to have an incorrectly setup StepperTextField instance.").toStdString());

    const double increment = stepper->increment();
    auto harkline = platform::reactive::CompositeDisposable::make();
    QPointer<NumericSetting> self = this;

    // Text first, then the stepper, then the slider: the order the merged edits take.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& typed) {
        auto* field = m_textField.data();
        if (!field)
            return;
        // Typing is editing, also after a drag took over from an earlier edit of the
        // same session: the text stays as typed.
        m_isEditing.set(true);
        if (!validate(typed))
            return;
        auto text = typed.isEmpty() ? field->placeholderString() : typed;
        if (text.isEmpty())
            return;
        if (auto parsed = number(text))
            receive(*parsed);
    });
    harkline->add(bindle::didSendAction(*stepper).observeValues([self, stepper = QPointer(stepper)](const bindle::Unit&) {
        if (!self || !stepper)
            return;
        // Read before the field lets go of its text: that redraws every control
        // from the value still held.
        auto stepped = stepper->doubleValue();
        self->abandonTypedText();
        self->receive(stepped);
    }));
    harkline->add(bindle::didSendAction(*slider).observeValues([self, slider = QPointer(slider), increment](const bindle::Unit&) {
        if (!self || !slider)
            return;
        double moved = slider->doubleValue();
        // std::round takes ties away from zero; +∞ stays +∞.
        if (slider->numberOfTickMarks() == 0 && std::isfinite(moved) && increment > 0)
            moved = std::round(moved / increment) * increment;
        // Rounding may step past an end that is no multiple of the increment (4 colours
        // rounds to 0 in steps of 16): the control's own range has the last word.
        if (std::isfinite(moved) && slider->minValue() <= slider->maxValue())
            moved = std::clamp(moved, slider->minValue(), slider->maxValue());
        self->abandonTypedText();
        self->receive(moved);
    }));

    auto handle = platform::ui::sharedHandle(field);
    harkline->add(bindle::didBeginEditing(handle).observeValues([self](const bindle::Unit&) {
        if (self)
            self->setIsEditing(true);
    }));
    harkline->add(bindle::didEndEditing(handle).observeValues([self](const bindle::Unit&) {
        if (self)
            self->setIsEditing(false);
    }));
    if (auto* caption = label())
        harkline->add(followHidden(caption, this));

    field->setStepper(stepper);
    slider->setMinValue(stepper->minValue());
    slider->setMaxValue(stepper->maxValue());
    m_textField = field;
    m_stepper = stepper;
    m_slider = slider;
    m_harkline = harkline;
}

void NumericSetting::receive(double number)
{
    // Dropped when it is what the control holds now (not merely what came last): after
    // an outside change, moving back to the last edited number must still send.
    if (value() == number)
        return;
    setValue(number);
    sendAction(action(), target());
}

void NumericSetting::abandonTypedText()
{
    // The stepper or the slider moved while a typed number was still being edited:
    // their number wins, and the field shows it rather than the abandoned text.
    if (!isEditing())
        return;
    m_isEditing.set(false);
    update();
}

void NumericSetting::setIsEditing(bool editing)
{
    m_isEditing.set(editing);
    if (editing)
        return;
    auto* field = m_textField.data();
    if (!field)
        return;
    const auto typed = field->text();
    const auto parsed = number(typed);
    update();
    const auto current = value();
    // An emptied field that took the default ends quietly.
    if (typed.isEmpty() && current && current == defaultValue())
        return;
    if (current != parsed)
        platform::ui::Application::shared().beep();
}

void NumericSetting::update()
{
    const double shown = value().value_or(0);
    if (auto* field = m_textField.data()) {
        if (!isEditing())
            field->setText(text(shown));
        field->setPlaceholderString(text(defaultValue()));
    }
    if (auto* stepper = m_stepper.data())
        stepper->setDoubleValue(shown);
    if (auto* slider = m_slider.data())
        slider->setDoubleValue(shown);
}

bool NumericSetting::validate(const QString& text) const
{
    if (text.isEmpty())
        return true;
    auto parsed = number(text);
    if (!parsed)
        return false;
    auto bounds = validator();
    return !bounds || bounds->validate(*parsed);
}

std::optional<double> NumericSetting::number(const QString& text) const
{
    if (auto plain = cNumber(text))
        return plain;
    if (text == infinity)
        return std::numeric_limits<double>::infinity();
    if (auto numbers = m_formatter.get())
        return numbers->number(text.toStdString());
    return std::nullopt;
}

QString NumericSetting::text(std::optional<double> number) const
{
    if (!number)
        return {};
    if (*number == std::numeric_limits<double>::infinity())
        return infinity;
    if (auto numbers = m_formatter.get()) {
        auto formatted = numbers->string(*number);
        if (!formatted.empty())
            return QString::fromStdString(formatted);
    }
    return QString::fromStdString(sturdel::describe(*number));
}

void NumericSetting::changeEvent(QEvent* event)
{
    platform::ui::ControlWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    const bool enabled = isEnabled();
    if (auto* field = m_textField.data())
        field->setEnabled(enabled);
    if (auto* stepper = m_stepper.data())
        stepper->setEnabled(enabled);
    if (auto* slider = m_slider.data())
        slider->setEnabled(enabled);
}

}
