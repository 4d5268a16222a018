#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/PopUpButton.hpp"
#include "Sturdel/Atomic.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

// The folder chooser: lists the current folder (and any further folders) with its
// icon and name, then a separator and "Select…", which opens a folders-only open
// panel as a sheet on the control's window or as a modal child window of it. A
// confirmed folder becomes `url` before the action goes out. `mode`, `url` and `urls`
// may be read from any thread (one lock); everything else is main thread only.
class URLPopUpButton : public platform::ui::PopUpButton {
    Q_OBJECT

public:
    enum class Mode { sheet, window };
    using Completion = std::function<void(platform::ui::ModalResponse, std::optional<QString>)>;

    explicit URLPopUpButton(QWidget* parent = nullptr);
    ~URLPopUpButton() override;

    Mode mode() const { return m_synchronized->mode.get(); }
    void setMode(Mode mode) { m_synchronized->mode.set(mode); }
    // An absolute folder path with "." and ".." removed (links are not resolved).
    std::optional<QString> url() const { return m_synchronized->url.get(); }
    void setURL(const std::optional<QString>& url);
    std::vector<QString> urls() const { return m_synchronized->urls.get(); }
    void setURLs(const std::vector<QString>& urls);

    // Rebuilds the menu: the current folder (first, unless `urls` lists it), the
    // folders of `urls`, a separator when there is any folder, and "Select…" (on when
    // there is no folder). The current folder's item ends up selected.
    using QWidget::update;
    virtual void update();

    // The item the user picks to open the panel, for callers that compare selections.
    platform::ui::MenuItem* selectMenuItem() const { return m_selectItem; }

    // With exactly one item ("Select…") a press opens the panel instead of a menu.
    void showPopup() override;

    // Shows the panel and hands its response and folder to `completion`; nothing
    // happens (and `completion` is never called) in no window.
    void selectURL(Completion completion);
    // Shows the panel; on OK the folder becomes `url`, then the action goes out.
    void selectURL();

    static QString standardized(const QString& path);

protected:
    bool handleSendAction(const QString& action, platform::ui::Responder* to) override;

private:
    struct Synchronized {
        std::shared_ptr<sturdel::Lock> lock = sturdel::Lock::make();
        sturdel::Atomic<Mode> mode { Mode::sheet, lock };
        sturdel::Atomic<std::optional<QString>> url { std::nullopt, lock };
        sturdel::Atomic<std::vector<QString>> urls { {}, lock };
    };

    void selectCurrentFolder();

    std::unique_ptr<Synchronized> m_synchronized;
    platform::ui::MenuItem* m_separatorItem;
    platform::ui::MenuItem* m_selectItem;
};

// Each action the control sends while "Select…" is not the selected item; nothing
// once the control is gone.
platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didSendActionFiltered(URLPopUpButton* button);

using URLProperty = bindle::MutablePropertyProxy<QObject, std::optional<QString>>;

// `url` as a read-write property whose changes are the user's choices (the filtered
// actions, read at that moment); writes set `url` and send nothing. The control is
// not kept alive.
std::shared_ptr<URLProperty> urlProperty(URLPopUpButton* button);

}
