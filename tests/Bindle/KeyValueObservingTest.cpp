#include "Bindle/KeyValueObserving.hpp"

#include <QObject>
#include <QVariant>

#include "Support/OutputCapture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform::reactive;

class Gauge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(QVariant raw READ raw NOTIFY rawChanged)
    Q_PROPERTY(int silent READ silent)

public:
    int level() const { return m_level; }
    void setLevel(int level)
    {
        m_level = level;
        emit levelChanged();
    }
    QVariant raw() const { return m_raw; }
    void setRaw(QVariant raw)
    {
        m_raw = std::move(raw);
        emit rawChanged();
    }
    int silent() const { return 0; }
    int rawAsInt() const { return m_rawFallback; }

    int m_rawFallback = 42;

signals:
    void levelChanged();
    void rawChanged();

private:
    int m_level = 0;
    QVariant m_raw;
};

namespace { namespace TAVRO_TEST_FILE {

using Level = bindle::PropertyAccessor<Gauge, int>;


TEST(KeyValueObservingTest, SignalSendsChangesOnlyAndProducerTheCurrentValueFirst)
{
    auto gauge = std::make_shared<Gauge>();
    gauge->setLevel(3);
    auto accessor = Level::of(&Gauge::level, &Gauge::setLevel, "level");
    std::vector<int> fromSignal, fromProducer;
    bindle::signalForKeyPath(gauge, accessor).observeValues([&](int value) { fromSignal.push_back(value); });
    bindle::producerForKeyPath(gauge, accessor).startWithValues([&](int value) { fromProducer.push_back(value); });
    EXPECT_TRUE(fromSignal.empty());
    gauge->setLevel(4);
    EXPECT_EQ(fromSignal, std::vector<int> { 4 });
    EXPECT_EQ(fromProducer, (std::vector<int> { 3, 4 }));
}

TEST(KeyValueObservingTest, StreamsEndWhenTheBaseGoesAway)
{
    auto gauge = std::make_shared<Gauge>();
    bool completed = false;
    bindle::signalForKeyPath(gauge, Level::of(&Gauge::level, "level")).observeCompleted([&] { completed = true; });
    gauge.reset();
    EXPECT_TRUE(completed);
}

TEST(KeyValueObservingTest, AccessorWithoutAnObservableNameLogsOnceAndEndsAtOnce)
{
    struct Case {
        const char* name;
        std::optional<std::string> key;
    };
    for (const auto& testCase : { Case { "no name", std::nullopt }, Case { "no such property", "missing" }, Case { "no notify", "silent" } }) {
        SCOPED_TRACE(testCase.name);
        auto gauge = std::make_shared<Gauge>();
        support::OutputCapture capture;
        auto producer = bindle::producerForKeyPath(gauge, Level::of(&Gauge::level, testCase.key));
        std::string log = capture.finish();
        EXPECT_NE(log.find(" doesn't provide a valid KVC key path"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
        bool completed = false, gotValue = false;
        producer.start(Handlers<int, NoError> { .value = [&](int) { gotValue = true; }, .completed = [&] { completed = true; } });
        EXPECT_TRUE(completed);
        EXPECT_FALSE(gotValue);
    }
}

TEST(KeyValueObservingTest, RawValueOfAnotherTypeIsReplacedByAFreshRead)
{
    auto gauge = std::make_shared<Gauge>();
    bindle::PropertyAccessor<Gauge, int> accessor([](const Gauge& gauge) { return gauge.rawAsInt(); }, std::string("raw"));
    std::vector<int> seen;
    bindle::signalForKeyPath(gauge, accessor).observeValues([&](int value) { seen.push_back(value); });
    gauge->setRaw(QVariant::fromValue(nullptr));
    gauge->setRaw(QVariant(QStringLiteral("text")));
    gauge->setRaw(QVariant(7));
    EXPECT_EQ(seen, (std::vector<int> { 42, 42, 7 }));
}

TEST(KeyValueObservingTest, DisposingTheSubscriptionStopsDelivery)
{
    auto gauge = std::make_shared<Gauge>();
    int count = 0;
    auto disposable = bindle::signalForKeyPath(gauge, Level::of(&Gauge::level, "level")).observeValues([&](int) { ++count; });
    gauge->setLevel(1);
    disposable->dispose();
    gauge->setLevel(2);
    EXPECT_EQ(count, 1);
}

}}

#include "KeyValueObservingTest.moc"
