#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.DropView.hpp"
#include "Tavro/UI/View.hpp"
#include "Tavro/UI/View/Library/View.Library.Panel.hpp"

#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/Storyboard.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tavro {

class ImportViewController;

// The host of the library's import panel.
class LibraryImportPanelView : public LibraryPanelView {
    Q_OBJECT

public:
    explicit LibraryImportPanelView(QWidget* parent = nullptr) : LibraryPanelView(parent) { }
};

// Opens, closes and toggles the import panel in its host; the panel's content is built
// on first use from the library storyboard and kept. Main thread only.
class ImportPanelViewController : public platform::ui::ViewController, public LibraryStoryboardController {
    Q_OBJECT

public:
    using CastView = LibraryImportPanelView;

    // A controller whose view is `host`; no scene is loaded for it.
    static std::shared_ptr<ImportPanelViewController> make(LibraryImportPanelView* host);

    bool isOpen();
    void open();
    void close();
    void toggle();

    // The panel's content controller, built on the first call.
    std::shared_ptr<ImportViewController> controller();

protected:
    ImportPanelViewController() = default;
    void loadView() override { }
    void viewDidLoad() override { }

private:
    friend class platform::ui::ViewController;
    std::shared_ptr<ImportViewController> m_controller;
};

// The panel's content: turns a drop, or a choice in the open panel, into an import a
// quarter of a second later, and dismisses itself, which closes the panel.
class ImportViewController : public platform::ui::ViewController, public LibraryStoryboardController {
    Q_OBJECT

public:
    DropView* dropView() const { return m_dropView.data(); }
    void setDropView(DropView* view) { m_dropView = view; }

    // The drop view's action: a sender that is no drop view is ignored.
    void importFiles(QObject* sender);

protected:
    ImportViewController();

private:
    friend class platform::ui::ViewController;
    QPointer<DropView> m_dropView;
};

// The import panel's view: a stack holding the drop view (and a caption), which slides
// open by growing the drop view from nothing to its natural size while the stack's
// margins return to those of its scene, and closes the other way, ending hidden at
// zero height. Every animated value is a property of this view, which lays its stack
// out from them. Main thread only.
class ImportView : public QWidget, public LibraryPanelSubview, public platform::ui::NibAwaking {
    Q_OBJECT
    // The drop view's size while the animations hold it (`isSizeActive`).
    Q_PROPERTY(double dropWidth READ dropWidth WRITE setDropWidth)
    Q_PROPERTY(double dropHeight READ dropHeight WRITE setDropHeight)
    // The stack's distance from this view's top, and from its bottom (the view's bottom
    // lies that far below the stack's).
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset)

public:
    explicit ImportView(QWidget* parent = nullptr);
    using QWidget::hide;
    using QWidget::show;

    DropView* dropView() const { return m_dropView.data(); }
    void setDropView(DropView* view) { m_dropView = view; }
    platform::ui::StackView* stackView() const { return m_stackView.data(); }
    void setStackView(platform::ui::StackView* view);
    // The stack's margins as the scene sets them; a scene that leaves one out leaves the
    // view not set up, which stops the program at its first show or hide.
    void setStackMargins(std::optional<double> top, std::optional<double> bottom);

    double dropWidth() const { return m_dropWidth; }
    void setDropWidth(double width);
    double dropHeight() const { return m_dropHeight; }
    void setDropHeight(double height);
    double topInset() const { return m_topInset; }
    void setTopInset(double inset);
    double bottomInset() const { return m_bottomInset; }
    void setBottomInset(double inset);
    // Whether the drop view's size follows `dropWidth` and `dropHeight` (during an
    // animation) rather than its own size hint.
    bool isSizeActive() const { return m_sizeActive; }
    bool isSetUp() const { return m_isSetUp; }

    void awakeFromNib() override;
    void show(Callback willStart, Callback didFinish) override;
    void hide(Callback willStart, Callback didFinish) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The caption says "click to choose": a click anywhere on the panel opens the chooser,
    // not only one on the oval.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void requireSetUp() const;
    void setSizeActive(bool active);
    // The drop view's and the stack's heights as they are laid out now.
    double dropFrameHeight() const;
    double stackFrameHeight() const;
    void layoutContent();
    // After an animation group: the size follows the drop view's hint again unless
    // another animation holds it; true when one does.
    bool releaseSize();

    QPointer<DropView> m_dropView;
    QPointer<platform::ui::StackView> m_stackView;
    std::optional<double> m_sceneTop;
    std::optional<double> m_sceneBottom;
    bool m_isSetUp = false;
    // The margins of the scene, kept at waking.
    double m_insetTop = 0;
    double m_insetBottom = 0;
    double m_dropWidth = 0;
    double m_dropHeight = 0;
    double m_topInset = 0;
    double m_bottomInset = 0;
    bool m_sizeActive = false;
};

// The library storyboard's scenes of the import panel.
void addLibraryImportScenes(platform::ui::Storyboard& storyboard);

}
