#include "Tavro/UI/View/Preference/View.Preference.General.hpp"

#include "Internal/Preference.Clearable.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/TextField.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Rows.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

#include <QGridLayout>
#include <QVBoxLayout>

#include <filesystem>
#include <vector>

namespace tavro {

namespace {

using Folder = std::optional<QString>;
using Path = std::optional<std::filesystem::path>;

Folder folderOf(const Path& path)
{
    return path ? Folder(QString::fromStdString(path->string())) : std::nullopt;
}

// The validated output folder in the pop-up's terms.
std::shared_ptr<sturdel::Mutable<Folder>> outputFolder()
{
    auto validated = Preferences::general().outputDirectoryURL->validated();
    return sturdel::Mutable<Folder>::make([validated] { return folderOf(validated->get()); },
        [validated](const Folder& folder) { validated->set(folder ? Path(std::filesystem::path(folder->toStdString())) : std::nullopt); },
        [validated](sturdel::Observer<Folder> observer) {
            return validated->observe([observer = std::move(observer)](const Path& path) { observer(folderOf(path)); });
        });
}

platform::ui::TextField* note(const QString& text)
{
    auto* field = new platform::ui::TextField;
    field->setText(text);
    field->setBordered(false);
    field->setEditable(false);
    field->setSelectable(false);
    field->setDrawsBackground(false);
    field->setFocusPolicy(Qt::NoFocus);
    // A line edit sizes itself for a few characters and scrolls longer text: the
    // whole sentence is shown from its start.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(text) + 8);
    field->setCursorPosition(0);
    return field;
}

std::shared_ptr<QObject> makeGeneralPane()
{
    using settingRows::captionFor;
    auto controller = platform::ui::ViewController::make<GeneralPreferenceViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 20, 20, 20);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    column->addLayout(grid);
    int line = 0;
    auto row = [&](const QString& caption, QWidget* control, QWidget* below = nullptr) {
        auto* label = captionFor(caption, control);
        grid->addWidget(label, line, 0, settingRows::captionAlignment);
        grid->addWidget(control, line++, 1);
        if (below)
            grid->addWidget(below, line++, 1);
        return label;
    };
    auto check = [](const QString& text) {
        auto* box = new BooleanSetting;
        box->setText(text);
        return box;
    };

    auto* folder = new URLSetting;
    folder->setMode(URLPopUpButton::Mode::sheet);
    folder->labelOutlet.connect(row(QObject::tr("Output folder:"), folder));
    controller->outputDirectorySetting.connect(folder);

    auto* launch = check(QObject::tr("Launch Tavro 2 at login"));
    launch->labelOutlet.connect(row(QObject::tr("Startup:"), launch));
    controller->launchOnStartupSetting.connect(launch);

    auto* share = check(QObject::tr("Share crash reports and usage data"));
    share->labelOutlet.connect(row(QObject::tr("Privacy:"), share));
    controller->shareCrashAndUsageDataSetting.connect(share);

    auto* preReleases = new platform::ui::StackView;
    preReleases->setOrientation(platform::ui::StackOrientation::vertical);
    preReleases->setAlignment(platform::ui::StackAlignment::leading);
    preReleases->setSpacing(2);
    auto* preReleaseBox = check(QObject::tr("Include pre-releases"));
    auto* description = note(QObject::tr("Try new features before their release."));
    auto* production = note(QObject::tr("Pre-releases may be less stable."));
    auto* preRelease = note(QObject::tr("This pre-release always looks for pre-releases."));
    for (QWidget* part : std::vector<QWidget*> { preReleaseBox, description, production, preRelease })
        preReleases->addArrangedSubview(part);
    auto* preReleasesLabel = captionFor(QObject::tr("Updates:"), preReleaseBox);
    grid->addWidget(preReleasesLabel, line, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(preReleases, line++, 1);
    preReleaseBox->labelOutlet.connect(preReleasesLabel);
    controller->includePreReleasesSetting.connect(preReleaseBox);
    controller->includePreReleasesLabel.connect(preReleasesLabel);
    controller->includePreReleases.connect(preReleases);
    controller->includePreReleasesDescription.connect(description);
    controller->includePreReleasesInstructionProduction.connect(production);
    controller->includePreReleasesInstructionPreRelease.connect(preRelease);

    auto* watermark = check(QObject::tr("Show the watermark on exports"));
    auto* watermarkLabel = row(QObject::tr("Watermark:"), watermark);
    watermark->labelOutlet.connect(watermarkLabel);
    // Enabled by the binding, once the pane knows it may offer it.
    watermark->setEnabled(false);
    watermarkLabel->setEnabled(false);
    controller->showWatermarkSetting.connect(watermark);
    controller->showWatermarkLabel.connect(watermarkLabel);

    grid->setColumnStretch(1, 1);
    column->addStretch();
    column->addLayout(settingRows::paneButtons(controller).row);
    controller->setView(view);
    return controller;
}

}

GeneralPreferenceViewModel::BuildFacts GeneralPreferenceViewModel::BuildFacts::current()
{
    return { shared::Build::distribution(), shared::Build::isPreRelease() };
}

std::shared_ptr<GeneralPreferenceViewModel> GeneralPreferenceViewModel::make(BuildFacts build)
{
    return std::shared_ptr<GeneralPreferenceViewModel>(new GeneralPreferenceViewModel(build));
}

GeneralPreferenceViewModel::GeneralPreferenceViewModel(BuildFacts build)
    : outputDirectory(outputFolder())
    , launchOnStartup(Preferences::general().launchOnStartup)
    , shareCrashAndUsageData(Preferences::general().shareCrashAndUsageData)
    , showWatermark(Preferences::general().showWatermark)
    , includePreReleases(Preferences::update().includePreReleases)
    , m_build(build)
{
}

bool GeneralPreferenceViewModel::isUpdatable() const
{
    using Distribution = shared::Build::Distribution;
    return m_build.distribution == Distribution::directDownload || m_build.distribution == Distribution::development;
}

void GeneralPreferenceViewModel::restore()
{
    using internal::Clearable;
    const std::vector<std::shared_ptr<Clearable>> clearables {
        Clearable::of(launchOnStartup),
        Clearable::of(shareCrashAndUsageData),
        Clearable::of(showWatermark),
        Clearable::of(includePreReleases),
    };
    for (const auto& clearable : clearables)
        clearable->clear()();
}

void GeneralPreferenceViewController::viewDidLoad()
{
    PreferenceViewController::viewDidLoad();
    if (isWrapped(*this))
        return;
    setModel(GeneralPreferenceViewModel::make());
}

platform::reactive::DisposablePtr GeneralPreferenceViewController::bind(const std::shared_ptr<GeneralPreferenceViewModel>& model)
{
    bool const updatable = model->isUpdatable();
    bool const preRelease = model->isPreRelease();
    includePreReleasesLabel->setHidden(!updatable);
    includePreReleases->setHidden(!updatable);
    includePreReleasesInstructionProduction->setHidden(preRelease);
    includePreReleasesInstructionPreRelease->setHidden(!preRelease);
    if (preRelease) {
        includePreReleasesSetting->setEnabled(false);
        includePreReleasesSetting->setValue(true);
        includePreReleasesDescription->setTextColor(platform::ui::systemColor(platform::ui::SystemColor::tertiaryLabel));
    }
    showWatermarkLabel->setEnabled(true);
    showWatermarkSetting->setEnabled(true);

    auto bindings = sturdel::CompositeDisposable::make({
        outputDirectorySetting->bind(model->outputDirectory),
        launchOnStartupSetting->bind(model->launchOnStartup),
        shareCrashAndUsageDataSetting->bind(model->shareCrashAndUsageData),
    });
    // A pre-release build always looks for pre-releases: the box stays on, whatever is stored.
    if (!preRelease)
        bindings->add(includePreReleasesSetting->bind(model->includePreReleases));
    bindings->add(showWatermarkSetting->bind(model->showWatermark));
    return platform::reactive::ActionDisposable::make([bindings] { bindings->dispose(); });
}

void addGeneralPreferenceScene(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("GeneralPreferenceViewController", [](platform::ui::Storyboard&) { return makeGeneralPane(); });
}

}
