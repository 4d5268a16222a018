#include "Tavro/UI/View/Library/View.Library.Import.hpp"

#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Tavro/Tavro.Cast.hpp"
#include "Tavro/UI/Component/Component.DropView.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Sturdel/Fatal.hpp"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace tavro {

std::shared_ptr<ImportPanelViewController> ImportPanelViewController::make(LibraryImportPanelView* host)
{
    auto made = platform::ui::ViewController::make<ImportPanelViewController>();
    made->setView(host);
    return made;
}

std::shared_ptr<ImportViewController> ImportPanelViewController::controller()
{
    if (!m_controller)
        m_controller = construct<ImportViewController>();
    return m_controller;
}

bool ImportPanelViewController::isOpen()
{
    return Cast(*this).view()->contains(controller());
}

void ImportPanelViewController::open()
{
    Cast(*this).view()->add(controller());
}

void ImportPanelViewController::close()
{
    Cast(*this).view()->remove(controller());
}

void ImportPanelViewController::toggle()
{
    if (isOpen())
        close();
    else
        open();
}

ImportViewController::ImportViewController()
{
    addAction(QStringLiteral("import:"), [this](QObject* sender) { importFiles(sender); });
}

void ImportViewController::importFiles(QObject* sender)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* drop = qobject_cast<DropView*>(sender);
    if (!drop)
        return;
    // Later than the drop, so that the panel is already closing when the import starts.
    ImportMediaCommand::make(drop->urls())->async(nullptr, 0.25);
    dismissController(nullptr);
}

ImportView::ImportView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ImportView::setStackView(platform::ui::StackView* view)
{
    m_stackView = view;
    layoutContent();
}

void ImportView::setStackMargins(std::optional<double> top, std::optional<double> bottom)
{
    m_sceneTop = top;
    m_sceneBottom = bottom;
}

void ImportView::setDropWidth(double width)
{
    m_dropWidth = width;
    layoutContent();
}

void ImportView::setDropHeight(double height)
{
    m_dropHeight = height;
    layoutContent();
}

void ImportView::setTopInset(double inset)
{
    m_topInset = inset;
    layoutContent();
}

void ImportView::setBottomInset(double inset)
{
    m_bottomInset = inset;
    layoutContent();
}

void ImportView::setSizeActive(bool active)
{
    m_sizeActive = active;
    layoutContent();
}

void ImportView::awakeFromNib()
{
    if (!m_dropView || !m_stackView)
        sturdel::fatal("The import view's drop view and stack view are not connected.");
    m_dropWidth = 0;
    m_dropHeight = 0;
    m_isSetUp = m_sceneTop.has_value() && m_sceneBottom.has_value();
    if (m_sceneTop)
        m_insetTop = m_topInset = *m_sceneTop;
    if (m_sceneBottom)
        m_insetBottom = m_bottomInset = *m_sceneBottom;
    layoutContent();
    hide(nullptr, nullptr);
}

void ImportView::requireSetUp() const
{
    if (!m_isSetUp)
        stopNotSetUp(*this);
}

double ImportView::dropFrameHeight() const
{
    if (!m_dropView)
        return 0;
    return m_sizeActive ? std::max(0.0, m_dropHeight) : m_dropView->sizeHint().height();
}

double ImportView::stackFrameHeight() const
{
    return m_stackView ? m_stackView->sizeHint().height() : 0;
}

bool ImportView::releaseSize()
{
    bool held = AnimationContext::isAnimating(this, "dropWidth") || AnimationContext::isAnimating(this, "dropHeight");
    if (!held)
        setSizeActive(false);
    return held;
}

void ImportView::show(Callback willStart, Callback didFinish)
{
    requireSetUp();
    if (willStart)
        willStart(this);
    setHidden(false);
    setSizeActive(true);
    QPointer<ImportView> weakSelf = this;
    AnimationContext::group(isAnimatable(this) ? AnimationContext::defaultDuration : 0.0, "easeOut", true,
        [this](AnimationContext& context) {
            auto size = m_dropView->sizeHint();
            context.animate(this, "dropWidth", double(size.width()));
            context.animate(this, "dropHeight", double(size.height()));
            context.animate(this, "topInset", m_insetTop);
            context.animate(this, "bottomInset", m_insetBottom);
        },
        [weakSelf, didFinish] {
            if (!weakSelf)
                return;
            weakSelf->releaseSize();
            if (didFinish)
                didFinish(weakSelf);
        });
}

void ImportView::hide(Callback willStart, Callback didFinish)
{
    requireSetUp();
    if (willStart)
        willStart(this);
    setSizeActive(true);
    QPointer<ImportView> weakSelf = this;
    AnimationContext::group(isAnimatable(this) ? AnimationContext::defaultDuration : 0.0, "easeOut", true,
        [this](AnimationContext& context) {
            // What the stack keeps besides the drop view (a caption) is taken back by
            // the bottom margin, so that the panel ends at zero height.
            double bottom = dropFrameHeight() - stackFrameHeight();
            context.animate(this, "dropWidth", 0.0);
            context.animate(this, "dropHeight", 0.0);
            context.animate(this, "topInset", 0.0);
            context.animate(this, "bottomInset", bottom);
        },
        [weakSelf, didFinish] {
            if (!weakSelf)
                return;
            // A show that began meanwhile keeps the view.
            bool held = weakSelf->releaseSize();
            weakSelf->setHidden(!held);
            if (didFinish)
                didFinish(weakSelf);
        });
}

void ImportView::layoutContent()
{
    if (m_dropView) {
        if (m_sizeActive) {
            m_dropView->setFixedSize(int(std::lround(std::max(0.0, m_dropWidth))), int(std::lround(std::max(0.0, m_dropHeight))));
        } else {
            m_dropView->setMinimumSize(0, 0);
            m_dropView->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
    }
    if (m_stackView) {
        if (auto* layout = m_stackView->layout())
            layout->invalidate();
        m_stackView->setGeometry(0, int(std::lround(m_topInset)), width(), m_stackView->sizeHint().height());
    }
    updateGeometry();
}

QSize ImportView::sizeHint() const
{
    int width = m_stackView ? m_stackView->sizeHint().width() : 0;
    double height = m_topInset + stackFrameHeight() + m_bottomInset;
    return QSize(width, std::max(0, int(std::lround(height))));
}

void ImportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void ImportView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dropView) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dropView->choose();
}

void addLibraryImportScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("ImportViewController", [](platform::ui::Storyboard&) {
        auto controller = platform::ui::ViewController::make<ImportViewController>();
        auto* view = new ImportView;
        auto* stack = new platform::ui::StackView(view);
        stack->setOrientation(platform::ui::StackOrientation::vertical);
        stack->setAlignment(platform::ui::StackAlignment::center);
        stack->setSpacing(4);
        auto* drop = new DropView;
        drop->setTarget(controller.get());
        drop->setAction(QStringLiteral("import:"));
        auto* caption = new QLabel(QObject::tr("Drop movies, GIFs or images here, or click to choose them."));
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
        caption->setForegroundRole(QPalette::PlaceholderText);
        auto font = caption->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        caption->setFont(font);
        stack->addArrangedSubview(drop);
        stack->addArrangedSubview(caption);
        view->setDropView(drop);
        view->setStackView(stack);
        view->setStackMargins(10, 10);
        controller->setDropView(drop);
        controller->setView(view);
        return std::static_pointer_cast<QObject>(controller);
    });
}

}
