// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Controls.hpp"

#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"

#include "Media/Dither.hpp"
#include "Platform/UI/StackView.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/UI/View/Setting/View.Setting.AssertionFailure.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Composite.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

namespace tavro {

namespace {

using platform::reactive::NoError;
using Dither = persist::Setting::Dither;
// One user edit: the field it replaces in the value it is applied to.
using DitherEdit = std::function<Dither(Dither)>;
using DitherEdits = platform::reactive::Signal<DitherEdit, NoError>;

// The identifiers are the algorithms' stored names; heckbert is not offered.
std::vector<NameIdentifierPointer> algorithmItems()
{
    return {
        Menu::NameIdentifier::make(QStringLiteral("None"), QStringLiteral("none")),
        Menu::NameIdentifier::make(QStringLiteral("Bayer"), QStringLiteral("bayer")),
        Menu::NameIdentifier::make(QStringLiteral("Floyd-Steinberg"), QStringLiteral("floydSteinberg")),
        Menu::NameIdentifier::make(QStringLiteral("Sierra Lite"), QStringLiteral("sierraLite")),
        Menu::NameIdentifier::make(QStringLiteral("Two-Row Sierra"), QStringLiteral("twoRowSierra")),
    };
}

}

DitherSetting::DitherSetting(QWidget* parent)
    : platform::ui::ControlWidget(parent)
{
}

QString DitherSetting::description() const
{
    return QString::asprintf("<DitherSetting: %p>", static_cast<const void*>(this));
}

void DitherSetting::awakeFromNib()
{
    wire();
    update();
}

void DitherSetting::wire()
{
    platform::ui::StackView* stack = nullptr;
    for (auto* child : findChildren<platform::ui::StackView*>(Qt::FindDirectChildrenOnly)) {
        stack = child;
        break;
    }
    if (!stack || stack->subviews().size() != 2)
        sturdel::fatal((description() + " couldn't find a valid NSStackView instance.").toStdString());
    const auto parts = stack->subviews();
    auto* popUp = qobject_cast<PopUpButton*>(parts[0]);
    if (!popUp)
        return assertionFailure(description() + " couldn't find a PopUpButton instance.");
    auto* field = qobject_cast<NumericSetting*>(parts[1]);
    if (!field)
        return assertionFailure(description() + " couldn't find a NumericSetting instance.");

    auto harkline = platform::reactive::CompositeDisposable::make();
    QPointer<DitherSetting> self = this;

    popUp->setItemObjects(algorithmItems());
    field->setPrecision(0);
    field->setValidator(NumericSetting::Validator(1, 5));

    auto identifier = selectedItemObjectIdentifierProperty(popUp);
    // The property's stream lives on its own; the property goes with the wiring.
    harkline->add([identifier] { });
    auto algorithms = identifier->signal().map([](const std::optional<QString>& picked) -> DitherEdit {
        auto algorithm = picked ? media::ditherFromRawValue(picked->toStdString()) : std::nullopt;
        return [algorithm](Dither dither) {
            dither.algorithm = algorithm;
            return dither;
        };
    });
    // Absent numbers are dropped; fractions go toward zero, ±∞ saturates and NaN reads 0.
    auto scales = reactiveValue(*field)->signal().filterMap([guarded = QPointer<NumericSetting>(field)](const std::optional<double>& number)
                                                                -> std::optional<DitherEdit> {
        if (!number || !guarded)
            return std::nullopt;
        return DitherEdit([scale = guarded->integerValue()](Dither dither) {
            dither.bayerScale = scale;
            return dither;
        });
    });

    wireCompositeEdits(harkline, self, DitherEdits::merge(algorithms, scales), Dither {}, m_pipe);
    if (auto* caption = algorithmLabel.get())
        harkline->add(followHidden(caption, this));
    if (auto* caption = bayerScaleLabel.get())
        harkline->add(followHidden(caption, field));

    m_algorithmPopUpButton = popUp;
    m_bayerScaleSetting = field;
    replaceHarkline(harkline);
}

void DitherSetting::update()
{
    const auto current = value();
    const bool hasAlgorithm = current && current->algorithm;
    // Read only with `hasAlgorithm` (a plain copy keeps GCC's uninitialised-use warning quiet).
    const media::Dither algorithm = hasAlgorithm ? *current->algorithm : media::Dither::bayer;
    if (auto* popUp = m_algorithmPopUpButton.data())
        popUp->setSelectedItemObjectIdentifier(hasAlgorithm ? QString::fromUtf8(media::rawValue(algorithm)) : QStringLiteral("none"));
    if (auto* field = m_bayerScaleSetting.data()) {
        const auto scale = current && current->bayerScale ? *current->bayerScale : defaultBayerScale;
        field->setDoubleValue(static_cast<double>(scale));
        field->setHidden(!hasAlgorithm || algorithm != media::Dither::bayer);
    }
}

}
