#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <mutex>

namespace platform::media {
class MediaPlayer;
}
namespace platform::reactive {
class Disposable;
}
namespace platform::graphics {
class ImageContext;
}

namespace platform::ui {

// Shows its player's current frame stretched over the whole view. Frames arrive on
// the player's playback queue; the newest is converted there and handed to the
// main thread, which repaints (frames that arrive faster than the main thread
// paints are replaced, never queued up). It has no controls of its own. Main thread
// only, but for the hand-over.
class PlayerView : public QWidget {
    Q_OBJECT

public:
    explicit PlayerView(QWidget* parent = nullptr);
    ~PlayerView() override;

    std::shared_ptr<platform::media::MediaPlayer> player() const { return m_player; }
    virtual void setPlayer(std::shared_ptr<platform::media::MediaPlayer> player);
    // Where the video is drawn, in the view's coordinates: the whole view while it
    // shows a frame, empty otherwise.
    virtual QRectF videoBounds() const;
    // The picture shown now (null before the first frame).
    QImage image() const { return m_image; }

Q_SIGNALS:
    // Sent with the new value whenever `videoBounds()` changes: the first frame, a
    // resize while showing one, a new player or none.
    void videoBoundsChanged(const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Sends `videoBoundsChanged` when the bounds differ from those last sent.
    void noteVideoBounds();

private:
    // Shared with the playback queue's observer, which may outlive the view.
    struct HandOver {
        std::mutex mutex;
        QImage pending;
        bool isScheduled = false;
        // Main thread only: set by the view's constructor, cleared by its destructor.
        PlayerView* view = nullptr;
    };
    void showPending();

    std::shared_ptr<platform::media::MediaPlayer> m_player;
    std::shared_ptr<platform::reactive::Disposable> m_observation;
    std::shared_ptr<HandOver> m_handOver;
    QImage m_image;
    QRectF m_reportedBounds;
};

}
