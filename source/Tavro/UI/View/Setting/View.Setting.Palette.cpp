// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Controls.hpp"

#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"

#include "Platform/UI/StackView.hpp"
#include "Platform/UI/Stepper.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/UI/View/Setting/View.Setting.AssertionFailure.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Composite.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Emissions.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <utility>

namespace tavro {

namespace {

using platform::reactive::NoError;
using Palette = media::Configuration::Palette;
// One user edit: the field it replaces in the value it is applied to.
using PaletteEdit = std::function<Palette(Palette)>;
using PaletteEdits = platform::reactive::Signal<PaletteEdit, NoError>;

constexpr double colorCountIncrement = 16;
// The colour counts a GIF palette can have.
constexpr std::int64_t minimumColorCount = 4;
constexpr std::int64_t maximumColorCount = 256;

PaletteEdit choosing(Palette::Mode mode)
{
    return [mode](Palette palette) {
        palette.mode = mode;
        return palette;
    };
}

}

PaletteSetting::PaletteSetting(QWidget* parent)
    : platform::ui::ControlWidget(parent)
{
}

QString PaletteSetting::description() const
{
    return QString::asprintf("<PaletteSetting: %p>", static_cast<const void*>(this));
}

void PaletteSetting::awakeFromNib()
{
    wire();
    update();
}

void PaletteSetting::wire()
{
    auto* stack = findChild<platform::ui::StackView*>(QString(), Qt::FindDirectChildrenOnly);
    if (!stack || stack->subviews().size() != 2)
        sturdel::fatal((description() + " couldn't find a valid NSStackView instance.").toStdString());
    auto* field = qobject_cast<NumericSetting*>(stack->subviews()[0]);
    if (!field)
        return assertionFailure(description() + " couldn't find a NumericSetting instance.");
    auto* global = modeGlobalButton.get();
    if (!global)
        return assertionFailure(description()
            + " couldn't find global palette radio button, it must be explicitly specified in Interface Builder.");
    auto* local = modeLocalButton.get();
    if (!local)
        return assertionFailure(description()
            + " couldn't find local palette radio button, it must be explicitly specified in Interface Builder.");

    auto harkline = platform::reactive::CompositeDisposable::make();
    QPointer<PaletteSetting> self = this;

    field->setPrecision(0);
    field->setIncrement(colorCountIncrement);
    // A scene wakes parents first, so the field may not have wired yet; its slider reads
    // the increment from the stepper when it does, so the stepper gets it now as well.
    if (!field->stepper()) {
        if (auto* stepper = field->findChild<platform::ui::Stepper*>(QString(), Qt::FindDirectChildrenOnly))
            stepper->setIncrement(colorCountIncrement);
    }
    field->setValidator(NumericSetting::Validator(double(minimumColorCount), double(maximumColorCount)));
    // The control alone decides which button is on.
    global->setAutoExclusive(false);
    local->setAutoExclusive(false);

    auto counts = bindle::didSendAction(*field).map([guarded = QPointer<NumericSetting>(field)](const bindle::Unit&) -> PaletteEdit {
        return [count = guarded ? guarded->integerValue() : Palette::defaultInstance().colorCount](Palette palette) {
            palette.colorCount = count;
            return palette;
        };
    });
    // A click that leaves its button off is no edit; a radio button that is not exclusive
    // turns itself off when clicked again, so the view is put back.
    auto clicks = [&](QRadioButton* button, Palette::Mode mode) {
        auto checks = emissions<bool>([button](const auto& input) {
            return QObject::connect(button, &QAbstractButton::clicked, button, [input](bool checked) { input.send(checked); });
        });
        harkline->add(checks.observeValues([self](bool checked) {
            if (self && !checked)
                self->update();
        }));
        return checks.filterMap([mode](bool checked) { return checked ? std::optional<PaletteEdit>(choosing(mode)) : std::nullopt; });
    };
    auto globals = clicks(global, Palette::Mode::global);
    auto locals = clicks(local, Palette::Mode::local);

    // Without a value the edits apply to 192 colours, global. A count no GIF can have
    // never reaches the preference; the views show the value again.
    wireCompositeEdits(harkline, self, PaletteEdits::merge(counts, globals, locals), Palette::make(std::nullopt, std::nullopt), m_pipe,
        std::function<bool(const Palette&)>([self](const Palette& next) {
            if (next.colorCount >= minimumColorCount && next.colorCount <= maximumColorCount)
                return true;
            self->update();
            return false;
        }));
    // No caption stands beside a hidden control.
    for (auto* caption : { colorCountLabel.get(), modeLabel.get() }) {
        if (caption)
            harkline->add(followHidden(caption, this));
    }

    m_colorCountSetting = field;
    replaceHarkline(harkline);
}

void PaletteSetting::update()
{
    const auto current = value();
    const bool isGlobal = current && current->mode == Palette::Mode::global;
    const bool isLocal = current && current->mode == Palette::Mode::local;
    if (auto* field = m_colorCountSetting.data())
        field->setDoubleValue(static_cast<double>(current ? current->colorCount : Palette::defaultInstance().colorCount));
    if (auto* button = modeGlobalButton.get())
        button->setChecked(isGlobal);
    if (auto* button = modeLocalButton.get())
        button->setChecked(isLocal);
    if (auto* text = modeGlobalInstruction.get())
        text->setHidden(!isGlobal);
    if (auto* text = modeLocalInstruction.get())
        text->setHidden(!isLocal);
}

}
