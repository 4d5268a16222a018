#include "Platform/UI/Pasteboard.hpp"

#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

QApplication& xcbApplication()
{
    support::Xvfb::ensure();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "tavro-clipboard-tests";
    static char* argv[] = { name, nullptr };
    static auto* application = new QApplication(argc, argv);
    return *application;
}

// The link an upload copies is what another program pastes, served by our
// process while its loop runs.
TEST(PasteboardDisplay, AnotherProcessReadsTheCopiedLinkFromTheClipboardSelection)
{
    xcbApplication();
    const QString link = "https://www.dropbox.com/s/new/1?dl=0";
    auto& pasteboard = platform::ui::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(link);
    EXPECT_EQ(pasteboard.string(), link);

    QProcess reader;
    reader.start(TAVRO_CLIPBOARD_READER, QStringList {});
    ASSERT_TRUE(support::pumpUntil([&] { return reader.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(reader.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()), link);
}

}}
