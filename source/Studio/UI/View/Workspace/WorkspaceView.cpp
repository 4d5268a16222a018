// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"

#include "Studio/Output/Player.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Workspace/EditorView.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"
#include "Studio/Workspace/Editor/Editor.hpp"

#include "Petrin/AppKit/View.hpp"
#include "Platform/UI/SharedHandle.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace studio {

namespace {

using petrin::LayoutAttribute;
using petrin::LayoutConstraint;
using petrin::LayoutRelation;

constexpr double editMargin = 12;

// The largest size the player view's own constraints allow: its required upper
// bounds on width and height, kept at the aspect its height-to-width rule sets.
std::optional<QSizeF> constrainedSize(const QWidget& view)
{
    std::optional<double> width;
    std::optional<double> height;
    for (const auto& constraint : petrin::constraints(view)) {
        if (constraint->firstItem() != &view || constraint->secondItem()
            || constraint->relation() != LayoutRelation::lessThanOrEqual
            || constraint->priority() < petrin::layoutPriority::required)
            continue;
        if (constraint->firstAttribute() == LayoutAttribute::width)
            width = constraint->constant();
        else if (constraint->firstAttribute() == LayoutAttribute::height)
            height = constraint->constant();
    }
    if (!width || !height)
        return std::nullopt;
    return QSizeF(*width, *height);
}

// The constant of the constraint that ties `view` to its parent's `attribute`, 0 without one.
double edgeConstant(const QWidget& view, const QWidget* parent, LayoutAttribute attribute)
{
    auto constraint = petrin::constraintWith(view, parent, attribute);
    return constraint ? constraint->constant() : 0;
}

// Coverage of [0, extent) blurred by a Gaussian of `sigma`, at the pixel centres of a
// strip reaching `reach` beyond each end.
std::vector<double> blurredCoverage(int extent, int reach, double sigma)
{
    std::vector<double> coverage(std::size_t(extent + 2 * reach));
    const double scale = 1 / (sigma * std::sqrt(2.0));
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        const double x = double(i) + 0.5 - reach;
        coverage[i] = 0.5 * (std::erf(x * scale) - std::erf((x - extent) * scale));
    }
    return coverage;
}

// How far a shadow reaches beyond its shape: four standard deviations, where it has faded out.
int shadowReach(const WorkspaceView::Shadow& shadow)
{
    return int(std::ceil(2 * shadow.blurRadius));
}

}

QColor WorkspaceView::Color::background()
{
    return studio::Color::darkGrey();
}

const WorkspaceView::Shadow& WorkspaceView::Shadows::player()
{
    static const Shadow shadow {QColor::fromRgbF(0, 0, 0, 0.25f), QPointF(0, 0), 20};
    return shadow;
}

std::shared_ptr<bindle::PropertyProxy<QObject, WorkspaceView::State>> WorkspaceView::Reactive::state() const
{
    const auto accessor = bindle::PropertyAccessor<QObject, State>(
        [](const QObject& view) { return static_cast<const WorkspaceView&>(view).state(); });
    return bindle::PropertyProxy<QObject, State>::make(platform::ui::sharedHandle(m_view), accessor, m_view->stateChanges());
}

WorkspaceView::WorkspaceView(QWidget* parent)
    : QWidget(parent)
    , m_editor(Editor::make())
    , m_player(Player::make())
{
    initHarkline();
    initSubviews();
    update();
}

WorkspaceView::~WorkspaceView()
{
    m_harkline = nullptr;
    m_pipe.state.input.sendCompleted();
}

void WorkspaceView::initHarkline()
{
    QPointer<WorkspaceView> weakView(this);
    m_harkline = bindle::autodispose(m_editor->reactive().state()->signal().observeValues([weakView](const Editor::State&) {
        if (weakView)
            weakView->update();
    }));
}

void WorkspaceView::initSubviews()
{
    auto* playerView = new PlayerView();
    petrin::addSubview(*this, playerView);
    auto* editorView = new EditorView();
    petrin::addSubview(*this, editorView);
    m_playerView = playerView;
    m_editorView = editorView;

    // The platform player view has no controls and always stretches the frame over itself.
    playerView->setPlayer(m_player);
    editorView->setEditor(m_editor);
    editorView->setPlayerView(playerView);

    using petrin::LayoutOrientation;
    for (const auto orientation : {LayoutOrientation::horizontal, LayoutOrientation::vertical}) {
        petrin::setContentHuggingPriority(*playerView, petrin::layoutPriority::defaultHigh, orientation);
        petrin::setContentCompressionResistancePriority(*playerView, petrin::layoutPriority::defaultLow, orientation);
    }
    const auto tie = [this](QWidget* item, LayoutAttribute attribute, LayoutRelation relation) {
        LayoutConstraint::make(item, attribute, relation, this, attribute)->setActive(true);
    };
    tie(playerView, LayoutAttribute::centerX, LayoutRelation::equal);
    tie(playerView, LayoutAttribute::centerY, LayoutRelation::equal);
    tie(playerView, LayoutAttribute::leading, LayoutRelation::greaterThanOrEqual);
    tie(playerView, LayoutAttribute::trailing, LayoutRelation::lessThanOrEqual);
    tie(playerView, LayoutAttribute::top, LayoutRelation::greaterThanOrEqual);
    tie(playerView, LayoutAttribute::bottom, LayoutRelation::lessThanOrEqual);
    for (const auto attribute : {LayoutAttribute::leading, LayoutAttribute::trailing, LayoutAttribute::top, LayoutAttribute::bottom})
        tie(editorView, attribute, LayoutRelation::equal);
    for (const auto orientation : {LayoutOrientation::horizontal, LayoutOrientation::vertical}) {
        petrin::setContentHuggingPriority(*this, 251, orientation);
        petrin::setContentCompressionResistancePriority(*this, 251, orientation);
    }
    layoutSubviews();
}

void WorkspaceView::setComposition(std::shared_ptr<Composition> composition)
{
    m_composition = std::move(composition);
    m_editor->setComposition(m_composition);
    m_player->setComposition(m_composition);
}

void WorkspaceView::setState(State state)
{
    if (m_synchronized.state.get() == state)
        return;
    m_synchronized.state.set(state);
    m_pipe.state.input.send(state);
    update();
}

void WorkspaceView::update()
{
    const bool isEdit = state() == State::edit;
    m_player->setPresentation(isEdit ? VideoPresentation::edit(VideoPresentation::Edit::crop) : VideoPresentation::play());
    if (m_editorView)
        m_editorView->setHidden(!isEdit);
    m_playerShadow = isEdit ? std::optional<Shadow>(Shadows::player()) : std::nullopt;
    const double margin = isEdit ? editMargin : 0;
    if (m_playerView) {
        for (const auto attribute : {LayoutAttribute::leading, LayoutAttribute::trailing, LayoutAttribute::top, LayoutAttribute::bottom}) {
            if (auto constraint = petrin::constraintWith(*m_playerView, this, attribute))
                constraint->setConstant(margin);
        }
    }
    layoutSubviews();
    QWidget::update();
}

QRect WorkspaceView::playerFrame(const QRect& bounds, QSizeF margins, const std::optional<QSizeF>& size)
{
    const double width = std::max(0.0, bounds.width() - 2 * margins.width());
    const double height = std::max(0.0, bounds.height() - 2 * margins.height());
    QSizeF fitted(width, height);
    if (size && size->width() > 0 && size->height() > 0) {
        const double scale = std::min({1.0, width / size->width(), height / size->height()});
        fitted = *size * scale;
    }
    const QPointF origin(bounds.x() + (bounds.width() - fitted.width()) / 2, bounds.y() + (bounds.height() - fitted.height()) / 2);
    return QRectF(origin, fitted).toRect();
}

void WorkspaceView::layoutSubviews()
{
    if (m_editorView)
        m_editorView->setGeometry(rect());
    if (m_playerView) {
        // Centred, the leading and top constants keep the same distance on the far sides.
        const QSizeF margins(edgeConstant(*m_playerView, this, LayoutAttribute::leading),
            edgeConstant(*m_playerView, this, LayoutAttribute::top));
        const QRect frame = playerFrame(rect(), margins, constrainedSize(*m_playerView));
        if (frame != m_playerView->geometry()) {
            m_playerView->setGeometry(frame);
            QWidget::update();
        }
    }
}

bool WorkspaceView::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        layoutSubviews();
        return true;
    }
    return QWidget::event(event);
}

void WorkspaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

const QImage& WorkspaceView::shadowImage(QSize size)
{
    const auto& shadow = Shadows::player();
    const int reach = shadowReach(shadow);
    const QSize imageSize(size.width() + 2 * reach, size.height() + 2 * reach);
    if (m_shadowImage.size() == imageSize)
        return m_shadowImage;
    // A blur radius spans about two standard deviations.
    const double sigma = shadow.blurRadius / 2;
    const auto columns = blurredCoverage(size.width(), reach, sigma);
    const auto rows = blurredCoverage(size.height(), reach, sigma);
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    const QColor color = shadow.color;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double alpha = color.alphaF() * columns[std::size_t(x)] * rows[std::size_t(y)];
            const int a = int(std::lround(alpha * 255));
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    m_shadowImage = image;
    return m_shadowImage;
}

void WorkspaceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::background());
    if (m_playerShadow && m_playerView && !m_playerView->isHidden()) {
        const QRect frame = m_playerView->geometry();
        const int reach = shadowReach(*m_playerShadow);
        const QImage& image = shadowImage(frame.size());
        painter.drawImage(frame.topLeft() + m_playerShadow->offset - QPointF(reach, reach), image);
    }
}

}
