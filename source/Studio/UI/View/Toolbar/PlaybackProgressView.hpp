#pragma once

#include <QWidget>

#include <memory>

namespace studio {

class TimeString;

// The playback time as "hh:mm:ss:cc" in light grey, its leading zeros dimmed. Its size
// is the text's. Main thread only.
class PlaybackProgressView : public QWidget {
public:
    explicit PlaybackProgressView(QWidget* parent = nullptr);
    ~PlaybackProgressView() override;

    double time() const { return m_time; }
    // Passed to the text, which is redrawn.
    void setTime(double time);
    const std::shared_ptr<TimeString>& labelString() const { return m_labelString; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<TimeString> m_labelString;
    double m_time = 0;
};

}
