#include "Platform/UI/Pasteboard.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class PasteboardFileURLsOnX : public support::WindowManagerTest {
protected:
    // What another program pasting the CLIPBOARD selection as `type` gets; our event
    // loop runs meanwhile, since it answers the request.
    static QByteArray paste(const QString& type)
    {
        QProcess xclip;
        xclip.start("xclip", { "-selection", "clipboard", "-t", type, "-o" });
        EXPECT_TRUE(xclip.waitForStarted(5000));
        EXPECT_TRUE(support::pumpUntil([&] { return xclip.state() == QProcess::NotRunning; }, 60s));
        EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
        return xclip.readAllStandardOutput();
    }
};

TEST_F(PasteboardFileURLsOnX, AnotherProgramPastesTheFileURIs)
{
    platform::ui::Pasteboard::general().writeFileURLs({ QUrl::fromLocalFile("/tmp/a clip.gif") });
    EXPECT_EQ(paste("text/uri-list"), QByteArray("file:///tmp/a%20clip.gif\r\n"));
    EXPECT_EQ(paste("x-special/gnome-copied-files"), QByteArray("copy\nfile:///tmp/a%20clip.gif"));
    platform::ui::Pasteboard::general().clearContents();
}

}}
