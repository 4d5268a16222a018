#include "Platform/UI/Pasteboard.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace platform::ui {

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::clearContents()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void Pasteboard::setString(const QString& text)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString Pasteboard::string() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

}
