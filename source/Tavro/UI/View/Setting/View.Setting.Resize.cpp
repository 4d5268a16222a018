// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Controls.hpp"

#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Composite.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Emissions.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavro {

namespace {

using platform::reactive::NoError;
using Resize = persist::Setting::Resize;
// One user edit: the field it replaces in the value it is applied to.
using ResizeEdit = std::function<Resize(Resize)>;
using ResizeEdits = platform::reactive::Signal<ResizeEdit, NoError>;

[[noreturn]] void missing(const std::string& sought)
{
    sturdel::fatal("ResizeSetting couldn't find a " + sought);
}

// The item identifiers are the modes' stored names; "none" and anything else is no mode.
std::optional<Resize::Mode> mode(const std::optional<QString>& identifier)
{
    if (!identifier)
        return std::nullopt;
    return persist::resizeModeFromRawValue(identifier->toStdString());
}

std::vector<NameIdentifierPointer> modeItems()
{
    return {
        Menu::NameIdentifier::make(QStringLiteral("None"), QStringLiteral("none")),
        Menu::NameIdentifier::make(QStringLiteral("Fit"), QStringLiteral("fit")),
        Menu::NameIdentifier::make(QStringLiteral("Fill"), QStringLiteral("fill")),
        Menu::NameIdentifier::make(QStringLiteral("Scale"), QStringLiteral("scale")),
    };
}

// Each text the user gives the field: every typed change, and the text at Return.
platform::reactive::Signal<QString, NoError> typedTexts(platform::ui::TextField* field)
{
    auto edited = emissions<QString>([field](const auto& input) {
        return QObject::connect(field, &QLineEdit::textEdited, field, [input](const QString& text) { input.send(text); });
    });
    auto returned = emissions<QString>([field](const auto& input) {
        return QObject::connect(field, &QLineEdit::returnPressed, field, [input, field] { input.send(field->text()); });
    });
    return platform::reactive::Signal<QString, NoError>::merge(edited, returned);
}

// A text is replaced only when it differs, so the cursor stays put while the user types.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

}

ResizeSetting::ResizeSetting(QWidget* parent)
    : platform::ui::ControlWidget(parent)
{
}

std::optional<petrin::Size> ResizeSetting::placeholderSize() const
{
    return m_placeholderSize.get();
}

void ResizeSetting::setPlaceholderSize(std::optional<petrin::Size> size)
{
    m_placeholderSize.set(size);
    update();
}

void ResizeSetting::awakeFromNib()
{
    wire();
    update();
}

std::optional<int> ResizeSetting::side(const QString& text)
{
    // Anchored at the very end: "$" alone would also match before a final newline.
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    // Digits past the 64-bit range do not convert, and are out of bounds anyway.
    bool converted = false;
    const qlonglong number = text.toLongLong(&converted);
    if (!converted || number < minimumSide || number > maximumSide)
        return std::nullopt;
    return static_cast<int>(number);
}

QString ResizeSetting::integerText(double number)
{
    const double whole = std::trunc(number);
    // 2^63 is the first double past the range; its negative is the range's lowest value.
    if (!std::isfinite(whole) || whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        return {};
    return QString::number(static_cast<qlonglong>(whole));
}

void ResizeSetting::wire()
{
    platform::ui::StackView* stack = nullptr;
    QCheckBox* checkbox = nullptr;
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!stack)
            stack = qobject_cast<platform::ui::StackView*>(child);
        if (!checkbox)
            checkbox = qobject_cast<QCheckBox*>(child);
    }
    if (!stack || stack->subviews().size() != 3)
        sturdel::fatal("ResizeSetting couldn't find a valid NSStackView instance.");
    const auto parts = stack->subviews();
    auto* popUp = qobject_cast<PopUpButton*>(parts[0]);
    if (!popUp)
        missing("PopUpButton mode instance.");
    auto* scale = qobject_cast<NumericSetting*>(parts[1]);
    if (!scale)
        missing("NumericSetting scale instance.");
    auto* sizes = qobject_cast<platform::ui::StackView*>(parts[2]);
    if (!sizes || sizes->subviews().size() != 2)
        missing("NSStackView size instance.");
    auto* width = qobject_cast<platform::ui::TextField*>(sizes->subviews()[0]);
    if (!width)
        missing("NSTextField width instance.");
    auto* height = qobject_cast<platform::ui::TextField*>(sizes->subviews()[1]);
    if (!height)
        missing("NSTextField height instance.");
    if (!checkbox)
        missing("NSButton only hi-dpi instance.");

    auto harkline = platform::reactive::CompositeDisposable::make();
    QPointer<ResizeSetting> self = this;

    popUp->setItemObjects(modeItems());
    scale->setDefaultValue(1.0);
    scale->setPrecision(2);
    scale->setValidator(NumericSetting::Validator(0.25, 2));

    auto identifier = selectedItemObjectIdentifierProperty(popUp);
    // The property's stream lives on its own; the property goes with the wiring.
    harkline->add([identifier] { });
    auto modes = identifier->signal().map([](const std::optional<QString>& picked) -> ResizeEdit {
        return [chosen = mode(picked)](Resize resize) {
            resize.mode = chosen;
            return resize;
        };
    });
    auto scales = bindle::didSendAction(*scale).map([field = QPointer<NumericSetting>(scale)](const bindle::Unit&) -> ResizeEdit {
        return [number = field ? field->doubleValue() : 1.0](Resize resize) {
            resize.scale = number;
            return resize;
        };
    });
    auto widths = typedTexts(width).filterMap(&ResizeSetting::side);
    auto heights = typedTexts(height).filterMap(&ResizeSetting::side);
    auto widthEdits = widths.map([](int side) -> ResizeEdit {
        return [side](Resize resize) {
            resize.width = side;
            return resize;
        };
    });
    auto heightEdits = heights.map([](int side) -> ResizeEdit {
        return [side](Resize resize) {
            resize.height = side;
            return resize;
        };
    });
    auto onlyHiDPI = emissions<bool>([checkbox](const auto& input) {
        return QObject::connect(checkbox, &QAbstractButton::clicked, checkbox, [input](bool checked) { input.send(checked); });
    });
    auto onlyHiDPIEdits = onlyHiDPI.map([](bool checked) -> ResizeEdit {
        return [checked](Resize resize) {
            resize.onlyHiDPI = checked;
            return resize;
        };
    });

    auto decimal = [](int side) { return QString::number(side); };
    harkline->add(bind(width, widths.map(decimal)));
    harkline->add(bind(height, heights.map(decimal)));

    wireCompositeEdits(harkline, self, ResizeEdits::merge({ modes, scales, widthEdits, heightEdits, onlyHiDPIEdits }), Resize {}, m_pipe);
    if (auto* caption = label())
        harkline->add(followHidden(caption, this));

    m_modePopUpButton = popUp;
    m_scaleSetting = scale;
    m_sizeView = sizes;
    m_widthTextField = width;
    m_heightTextField = height;
    m_onlyHiDPICheckbox = checkbox;
    replaceHarkline(harkline);
}

platform::reactive::DisposablePtr ResizeSetting::bind(platform::ui::TextField* textField, platform::reactive::Signal<QString, NoError> values)
{
    auto composite = platform::reactive::CompositeDisposable::make();
    auto accepted = std::make_shared<std::optional<QString>>();
    QPointer<platform::ui::TextField> field = textField;
    composite->add(values.observeValues([accepted](const QString& text) { *accepted = text; }));
    auto handle = platform::ui::sharedHandle(textField);
    // Posted before the first change lands, so the field still holds its pre-edit text.
    composite->add(bindle::didBeginEditing(handle).observeValues([accepted, field](const bindle::Unit&) {
        if (field)
            *accepted = field->text();
    }));
    composite->add(bindle::didEndEditing(handle).observeValues([accepted, field](const bindle::Unit&) {
        if (field && *accepted && field->text() != **accepted) {
            field->setText(**accepted);
            platform::ui::Application::shared().beep();
        }
        accepted->reset();
    }));
    return composite;
}

void ResizeSetting::update()
{
    const auto current = value();
    const auto placeholder = placeholderSize();
    const bool hasMode = current && current->mode;
    // Read only with `hasMode` (a plain copy keeps GCC's uninitialised-use warning quiet).
    const Resize::Mode chosen = hasMode ? *current->mode : Resize::Mode::fit;
    auto measure = [&](std::optional<double> Resize::*side) {
        return current && (*current).*side ? integerText(*((*current).*side)) : QString();
    };
    auto placeholderText = [&](double petrin::Size::*side) {
        return placeholder ? integerText((*placeholder).*side) : QStringLiteral("--");
    };

    if (auto* popUp = m_modePopUpButton.data())
        popUp->setSelectedItemObjectIdentifier(hasMode ? QString::fromUtf8(persist::rawValue(chosen)) : QStringLiteral("none"));
    if (auto* scale = m_scaleSetting.data())
        scale->setDoubleValue(current && current->scale ? *current->scale : 1.0);
    if (auto* width = m_widthTextField.data()) {
        showText(width, measure(&Resize::width));
        width->setPlaceholderString(placeholderText(&petrin::Size::width));
    }
    if (auto* height = m_heightTextField.data()) {
        showText(height, measure(&Resize::height));
        height->setPlaceholderString(placeholderText(&petrin::Size::height));
    }
    if (auto* checkbox = m_onlyHiDPICheckbox.data())
        checkbox->setChecked(current && current->onlyHiDPI == true);
    if (auto* scale = m_scaleSetting.data())
        scale->setHidden(!hasMode || chosen != Resize::Mode::scale);
    if (auto* sizes = m_sizeView.data())
        sizes->setHidden(!hasMode || chosen == Resize::Mode::scale);
    if (auto* checkbox = m_onlyHiDPICheckbox.data())
        checkbox->setEnabled(hasMode);
}

}
