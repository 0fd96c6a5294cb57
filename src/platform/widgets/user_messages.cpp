/*
 * Holds the program's one UserMessages object, through which boxes, questions and the busy cursor
 * go. First use creates the message-box implementation and registers the busy-cursor handler;
 * runGuarded reports a caught exception to whichever object is installed at that moment.
 */
#include "platform/widgets/user_messages.h"

#include "platform/apperror.h"
#include "platform/services/busy_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>

namespace gpc {

namespace {

class MessageBoxes : public UserMessages {
public:
    void information(const QString& text) override
    {
        QMessageBox::information(QApplication::activeWindow(), messageTitle(), text, QMessageBox::Ok);
    }
    void error(const QString& text) override
    {
        QMessageBox::critical(QApplication::activeWindow(), messageTitle(), text, QMessageBox::Ok);
    }
    bool confirm(const QString& text) override
    {
        return QMessageBox::question(QApplication::activeWindow(), messageTitle(), text,
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
    }
    void setBusy(bool busy) override
    {
        // Without a GUI application object there is no cursor to change.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        // Override cursors stack, so each true needs a matching false.
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
};

QString& title()
{
    static QString text;
    return text;
}

std::unique_ptr<UserMessages>& current()
{
    // Runs once. The handler looks up userMessages() at every call instead of keeping an object,
    // so a replacement receives later busy changes.
    static std::unique_ptr<UserMessages> messages = [] {
        setBusyCursorHandler([](bool busy) { userMessages().setBusy(busy); });
        return makeMessageBoxes();
    }();
    return messages;
}

} // namespace

UserMessages::~UserMessages() = default;

bool UserMessages::confirm(const QString&)
{
    return false;
}

UserMessages& userMessages()
{
    return *current();
}

std::unique_ptr<UserMessages> setUserMessages(std::unique_ptr<UserMessages> messages)
{
    auto& slot = current();
    // The caller now owns the old object; references taken from userMessages() earlier live only
    // as long as it does.
    std::unique_ptr<UserMessages> old = std::move(slot);
    slot = messages ? std::move(messages) : makeMessageBoxes();
    return old;
}

std::unique_ptr<UserMessages> makeMessageBoxes()
{
    return std::make_unique<MessageBoxes>();
}

void setMessageTitle(const QString& text)
{
    title() = text;
}

QString messageTitle()
{
    return title().isEmpty() ? QCoreApplication::applicationName() : title();
}

QString currentErrorText()
{
    try {
        // Rethrows the exception being handled to learn its type; with none, a bare throw
        // terminates the program.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool runGuarded(const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (...) {
        // Must stay inside the catch block, where currentErrorText can still rethrow.
        userMessages().error(currentErrorText());
        return false;
    }
}

} // namespace gpc
