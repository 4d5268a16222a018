#pragma once

#include "Platform/UI/Control.hpp"
#include "Platform/UI/Cursor.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/TrackingArea.hpp"
#include "Tavro/UI/Component/Component.ImportFilter.hpp"

#include <QRectF>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

// The import target of the library's import panel: an oval the user drags media files or
// folders onto, or clicks to choose them in an open panel. Either way it keeps the list in
// `urls` and sends its action to its target. While the pointer is over the oval, the oval
// grows to fill the view and the logo rises from its lower edge; the pointer's shape says
// whether a click or a drop will be taken. Main thread only.
class DropView : public platform::ui::ControlWidget, public platform::ui::DraggingDestination, public platform::ui::TrackingAreaOwner {
    Q_OBJECT
    // How far the oval has grown from rest (0) to the full bounds (1).
    Q_PROPERTY(double sizeFactor READ sizeFactor WRITE setSizeFactor)
    // How far the logo has risen (0 to 1).
    Q_PROPERTY(double pelkoFactor READ pelkoFactor WRITE setPelkoFactor)

public:
    // What the pointer and a drag over the view are doing.
    enum Interaction : int { mouse = 1, dragValid = 2, dragInvalid = 4 };

    explicit DropView(QWidget* parent = nullptr);

    // The list last delivered.
    const std::vector<std::filesystem::path>& urls() const { return m_urls; }
    // Asks for an output folder when there is none, then for files in the import chooser,
    // and delivers them: what a click on the oval does.
    void choose();
    int interaction() const { return m_interaction; }
    // FFmpeg looks at the dragged files off the main thread: the highlight answers at
    // once from names and kinds, and is corrected when the probe ends. A drop expands
    // its folders there as well and delivers when that is done.
    bool isProbing() const { return m_probing; }
    bool isDelivering() const { return m_delivering; }
    // The pointer's shape for an interaction: a hand for the pointer alone over the oval,
    // the copy or refusal badge with a drag; none otherwise.
    static std::optional<platform::ui::Cursor> cursor(int interaction);

    double sizeFactor() const { return m_sizeFactor; }
    void setSizeFactor(double factor);
    double pelkoFactor() const { return m_pelkoFactor; }
    void setPelkoFactor(double factor);

    struct Geometry {
        QRectF oval;
        QRectF logo;
    };
    // Where the oval and the logo lie in `bounds` at the size factor `s` and the logo
    // factor `p`.
    static Geometry geometry(const QRectF& bounds, double s, double p);

    QSize sizeHint() const override { return QSize(150, 50); }
    const std::shared_ptr<platform::ui::TrackingArea>& trackingArea() const { return m_trackingArea; }

    // Drags.
    platform::ui::DragOperation draggingEntered(const platform::ui::DraggingInfo& info) override;
    platform::ui::DragOperation draggingUpdated(const platform::ui::DraggingInfo& info) override;
    void draggingExited() override;
    void draggingEnded(const platform::ui::DraggingInfo& info) override;
    bool performDragOperation(const platform::ui::DraggingInfo& info) override;

    // The pointer.
    void mouseEntered(const platform::ui::TrackingEvent&) override { updateInteraction(); }
    void mouseExited(const platform::ui::TrackingEvent&) override { updateInteraction(); }
    void mouseMoved(const platform::ui::TrackingEvent&) override { updateInteraction(); }
    void cursorUpdate(const platform::ui::TrackingEvent&) override { updateInteraction(); }
    void updateTrackingAreas() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setInteraction(int interaction);
    void updateInteraction();
    void deliver(std::vector<std::filesystem::path> urls);
    void probe(std::vector<std::filesystem::path> urls);

    std::vector<std::filesystem::path> m_urls;
    int m_interaction = 0;
    double m_sizeFactor = 0;
    double m_pelkoFactor = 0;
    std::shared_ptr<platform::ui::TrackingArea> m_trackingArea;
    // Open from a drag's entry until it leaves, ends or drops, and while a probe or a
    // drop of that drag still runs on the probing queue.
    std::shared_ptr<importing::DragSession> m_dragSession;
    // Counts drags and drops: a probe's answer for an earlier one is dropped.
    std::uint64_t m_probe = 0;
    bool m_probing = false;
    bool m_delivering = false;
};

}
