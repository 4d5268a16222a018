#include "Platform/UI/Pasteboard.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Support/FakeFileManager.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/RecordedWorkspace.hpp"
#include "Support/WidgetApplication.hpp"

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QDBusMessage>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::Pasteboard;
using platform::ui::Workspace;

class PasteboardFileURLs : public support::WidgetTest {
protected:
    void TearDown() override { Pasteboard::general().clearContents(); }

    static QByteArray format(const char* type)
    {
        auto const* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return data ? data->data(type) : QByteArray();
    }
};

class WorkspaceFileViewer : public support::WidgetTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address.isEmpty()) << "no private dbus-daemon";
        workspace = std::make_unique<support::RecordedWorkspace>(bus.address);
    }

    // Calls of one connection arrive in order: once a marker call shown after the
    // others has arrived, every call made before it has too.
    template<typename Arrived>
    void sendMarker(const QString& path, Arrived arrived)
    {
        Workspace::shared().activateFileViewerSelecting({ QUrl::fromLocalFile(path) });
        ASSERT_TRUE(support::pumpUntil(arrived, 60s));
    }

    support::PrivateBus bus;
    std::unique_ptr<support::RecordedWorkspace> workspace;
};

TEST_F(PasteboardFileURLs, ReplacesTheClipboardWithTheFilesInEveryForm)
{
    Pasteboard::general().setString("before");
    QList<QUrl> urls { QUrl::fromLocalFile("/tmp/a clip.gif"), QUrl::fromLocalFile("/tmp/b.mp4") };
    Pasteboard::general().writeFileURLs(urls);

    EXPECT_EQ(Pasteboard::general().fileURLs(), urls);
    EXPECT_EQ(format("text/uri-list"), QByteArray("file:///tmp/a%20clip.gif\r\nfile:///tmp/b.mp4\r\n"));
    EXPECT_EQ(format("x-special/gnome-copied-files"), QByteArray("copy\nfile:///tmp/a%20clip.gif\nfile:///tmp/b.mp4"));
    EXPECT_EQ(Pasteboard::general().string(), "/tmp/a clip.gif\n/tmp/b.mp4");
}

TEST_F(PasteboardFileURLs, AnEmptyListStillReplacesTheContents)
{
    Pasteboard::general().setString("before");
    Pasteboard::general().writeFileURLs({});
    EXPECT_TRUE(Pasteboard::general().fileURLs().isEmpty());
    EXPECT_EQ(Pasteboard::general().string(), "");
    auto const* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
}

TEST_F(PasteboardFileURLs, PlainTextHoldsNoFiles)
{
    Pasteboard::general().setString("file:///tmp/a.gif");
    EXPECT_TRUE(Pasteboard::general().fileURLs().isEmpty());
}

TEST_F(WorkspaceFileViewer, AsksTheFileManagerToShowTheFiles)
{
    support::FakeFileManager manager(bus.address);
    ASSERT_TRUE(manager.isRegistered);
    Workspace::shared().activateFileViewerSelecting({ QUrl::fromLocalFile("/tmp/x y.gif"), QUrl::fromLocalFile("/tmp/z.gif") });
    sendMarker("/tmp/marker.gif", [&] { return !manager.shown.empty() && manager.shown.back() == QStringList { "file:///tmp/marker.gif" }; });
    ASSERT_EQ(manager.shown.size(), 2u);
    EXPECT_EQ(manager.shown[0], (QStringList { "file:///tmp/x%20y.gif", "file:///tmp/z.gif" }));
    EXPECT_EQ(manager.startupIDs[0], "");
    EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(WorkspaceFileViewer, WithoutAFileManagerOpensTheFirstFilesFolder)
{
    Workspace::shared().activateFileViewerSelecting({ QUrl::fromLocalFile("/tmp/folder/x.gif"), QUrl::fromLocalFile("/var/z.gif") });
    sendMarker("/tmp/marker/x.gif", [&] { return !workspace->opened.empty() && workspace->opened.back() == QUrl::fromLocalFile("/tmp/marker"); });
    ASSERT_EQ(workspace->opened.size(), 2u);
    EXPECT_EQ(workspace->opened[0], QUrl::fromLocalFile("/tmp/folder"));
}

TEST_F(WorkspaceFileViewer, AnEmptyListSendsNothing)
{
    support::FakeFileManager manager(bus.address);
    ASSERT_TRUE(manager.isRegistered);
    Workspace::shared().activateFileViewerSelecting({});
    sendMarker("/tmp/marker.gif", [&] { return !manager.shown.empty(); });
    EXPECT_EQ(manager.shown.size(), 1u);
    EXPECT_TRUE(workspace->opened.empty());
}

}}
