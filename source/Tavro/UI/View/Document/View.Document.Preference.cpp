#include "Tavro/UI/View/Document/View.Document.Preference.hpp"

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/TextField.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Sturdel/Description.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"
#include "Tavro/UI/View/Setting/View.Setting.ExportRows.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Rows.hpp"
#include "Tavro/UI/View/View.Help.hpp"

#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace tavro {

namespace {

// Rounded to one decimal, halves away from zero, in the shortest form that keeps one.
QString describeRounded(double number)
{
    return QString::fromStdString(sturdel::describe(std::round(number * 10) / 10));
}

std::shared_ptr<QObject> makeDocumentPreferencePopover()
{
    auto controller = platform::ui::ViewController::make<DocumentPreferenceViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* sourceInfo = new platform::ui::TextField;
    sourceInfo->setBordered(false);
    sourceInfo->setEditable(false);
    sourceInfo->setSelectable(false);
    sourceInfo->setDrawsBackground(false);
    sourceInfo->setFocusPolicy(Qt::NoFocus);
    sourceInfo->setAlignment(Qt::AlignCenter);
    sourceInfo->setPlaceholderString(QStringLiteral("%@ s · %@ fps · %@ × %@ px"));
    column->addWidget(sourceInfo);
    controller->sourceInfoTextField.connect(sourceInfo);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    int line = 0;
    auto const rows = settingRows::exportRows(view, grid, line);
    settingRows::connectExportOutlets(*controller, rows);
    column->addLayout(settingRows::popoverButtons(controller).row);
    controller->setView(view);
    return controller;
}

}

DocumentPreferenceViewController::DocumentPreferenceViewController()
{
    addAction(QStringLiteral("restore:"), [this](QObject* sender) { restore(sender); });
    addAction(QStringLiteral("dismissController:"), [this](QObject* sender) { dismissController(sender); });
}

void DocumentPreferenceViewController::setModel(std::shared_ptr<DocumentPreferenceViewModel> model)
{
    m_openingFrameRate = model ? model->frameRate->get() : 0;
    m_openingSpeed = model ? model->speedMultiplier->get() : 1;
    ModelViewController::setModel(std::move(model));
    describeSource();
}

void DocumentPreferenceViewController::describeSource()
{
    auto const current = model();
    std::optional<DocumentPreferenceViewModel::SourceInfo> const source = current ? current->sourceInfo : std::nullopt;
    auto const pixels = source ? std::optional(source->size.pixels()) : std::nullopt;
    QString const none = QStringLiteral("--");
    double duration = source ? source->duration : 0;
    double frameRate = source ? source->frameRate : 0;
    if (source) {
        // What the document will hold once the popover closes.
        double const speed = current->speedMultiplier->get();
        if (speed != m_openingSpeed && std::isfinite(speed) && speed > 0 && std::isfinite(m_openingSpeed) && m_openingSpeed > 0)
            duration = duration * m_openingSpeed / speed;
        if (double const rate = current->frameRate->get(); rate != m_openingFrameRate)
            frameRate = rate;
    }
    QStringList const strings {
        source ? describeRounded(duration) : none,
        source ? describeRounded(frameRate) : none,
        pixels ? ResizeSetting::integerText(pixels->width) : none,
        pixels ? ResizeSetting::integerText(pixels->height) : none,
    };
    resizeSetting->setPlaceholderSize(pixels);
    sourceInfoTextField->setText(fillPlaceholders(sourceInfoTextField->placeholderString(), strings));
}

QString DocumentPreferenceViewController::fillPlaceholders(const QString& format, const QStringList& arguments)
{
    // Read by hand rather than through a printf-style formatter: the format comes from a
    // resource and the arguments are data.
    QString text;
    qsizetype next = 0;
    qsizetype index = 0;
    while (index < format.size()) {
        auto const character = format[index];
        if (character != u'%' || index + 1 == format.size()) {
            text += character;
            ++index;
            continue;
        }
        if (format[index + 1] == u'@') {
            if (next < arguments.size()) {
                text += arguments[next++];
                index += 2;
                continue;
            }
        } else if (format[index + 1] == u'%') {
            // A doubled '%' stays as written, and its second half starts nothing.
            text += format.mid(index, 2);
            index += 2;
            continue;
        } else {
            auto digits = index + 1;
            while (digits < format.size() && format[digits].isDigit() && format[digits].unicode() < 128)
                ++digits;
            if (digits > index + 1 && digits + 1 < format.size() && format[digits] == u'$' && format[digits + 1] == u'@') {
                bool ok = false;
                auto const position = format.mid(index + 1, digits - index - 1).toLongLong(&ok);
                if (ok && position >= 1 && position <= arguments.size()) {
                    text += arguments[position - 1];
                    index = digits + 2;
                    continue;
                }
            }
        }
        text += character;
        ++index;
    }
    return text;
}

void DocumentPreferenceViewController::viewDidAppear()
{
    settingRows::restFocusOnView(view());
}

platform::reactive::DisposablePtr DocumentPreferenceViewController::bind(const std::shared_ptr<DocumentPreferenceViewModel>& model)
{
    auto bindings = settingRows::bindExportSettings(*this, *model, model->resize);
    QPointer<DocumentPreferenceViewController> self = this;
    auto const describe = [self](const double&) {
        if (self)
            self->describeSource();
    };
    std::shared_ptr<sturdel::Disposable> const summary[] = { model->frameRate->observe(describe), model->speedMultiplier->observe(describe) };
    return platform::reactive::ActionDisposable::make([bindings, summary0 = summary[0], summary1 = summary[1]] {
        bindings->dispose();
        for (auto const& observation : { summary0, summary1 })
            if (observation)
                observation->dispose();
    });
}

void DocumentPreferenceViewController::restore(QObject*)
{
    if (auto current = model())
        current->restore();
}

void DocumentPreferenceViewController::prepare(const platform::ui::StoryboardSegue& segue, QObject* sender)
{
    ModelViewController::prepare(segue, sender);
    settingRows::prepareSettingsHelp(segue);
}

void addDocumentPreferenceScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("DocumentPreferenceViewController", [](platform::ui::Storyboard&) { return makeDocumentPreferencePopover(); },
        { { QStringLiteral("help"), QStringLiteral("HelpViewController"), platform::ui::SegueKind::popover, platform::ui::RectEdge::minY,
            platform::ui::PopoverBehavior::transient } });
    // The help popover is the one of the "main" storyboard.
    storyboard.addScene("HelpViewController", [](platform::ui::Storyboard&) { return tavro::construct<HelpViewController>(); });
}

}
