#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace gpc {

// Message boxes and the wait cursor, reached through one seam so that tests can record
// "Record Successfully Updated" instead of blocking on a modal box.
class UserMessages {
public:
    virtual ~UserMessages();
    // An information box with an OK button.
    virtual void information(const QString& text) = 0;
    // The application's standard error box.
    virtual void error(const QString& text) = 0;
    // The wait cursor on (true) or off (false).
    virtual void setBusy(bool busy) = 0;
    // A question with OK and Cancel; true for OK. Where nobody can answer (the default),
    // the answer is Cancel, so that nothing is done unasked.
    virtual bool confirm(const QString& text);
};

// The current implementation (message boxes by default).
UserMessages& userMessages();
// Replaces the implementation; returns the previous one. Also routes the busy cursor of
// the utility routines through it.
std::unique_ptr<UserMessages> setUserMessages(std::unique_ptr<UserMessages> messages);
// The message-box implementation; boxes are parented to the active window.
std::unique_ptr<UserMessages> makeMessageBoxes();
// The caption of the message boxes (the application's title; empty: the program's name).
void setMessageTitle(const QString& title);
QString messageTitle();

// Runs an operation as an event handler does: an error is shown in the standard error
// box and not passed on. Returns whether the operation finished without error.
bool runGuarded(const std::function<void()>& operation);

// The text of the error being handled (inside a catch block).
QString currentErrorText();

} // namespace gpc
