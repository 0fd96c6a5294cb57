/*
 * Swaps the program's UserMessages object for a sink that writes into this object's public lists
 * and counters, then puts the earlier one back on destruction. Tests set the answer first and read
 * the lists afterwards.
 */
#pragma once

#include "platform/widgets/user_messages.h"

#include <QStringList>
#include <memory>

namespace gpc::test {

// Records message boxes and the wait cursor instead of showing them, for as long as it
// lives.
class MessageRecorder {
public:
    QStringList information;
    QStringList errors;
    QStringList questions;
    bool answer = true; // what confirm() answers
    int busyDepth = 0;
    int busyCalls = 0;

    MessageRecorder() { m_previous = setUserMessages(std::make_unique<Sink>(this)); }
    ~MessageRecorder() { setUserMessages(std::move(m_previous)); }
    // The sink holds the address of this object, so the recorder must stay where it was built.
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Empties the texts alone: answer, busyDepth and busyCalls keep their values.
    void clear()
    {
        information.clear();
        errors.clear();
        questions.clear();
    }

private:
    struct Sink : UserMessages {
        MessageRecorder* owner;
        explicit Sink(MessageRecorder* o) : owner(o) {}
        void information(const QString& text) override { owner->information.append(text); }
        void error(const QString& text) override { owner->errors.append(text); }
        bool confirm(const QString& text) override
        {
            owner->questions.append(text);
            return owner->answer;
        }
        void setBusy(bool busy) override
        {
            // Balanced calls bring the depth back to 0; true, true, false leaves depth 1 after 3
            // calls.
            owner->busyDepth += busy ? 1 : -1;
            ++owner->busyCalls;
        }
    };
    std::unique_ptr<UserMessages> m_previous;
};

} // namespace gpc::test
