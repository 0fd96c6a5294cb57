#pragma once

#include <QPointer>
#include <QWidget>

namespace gpc {

// While a run works in the GUI thread, what the user clicks or types anywhere in the
// program waits in the event queue. Handed out after the run it would act on a program
// that has moved on: a menu clicked during a long listing opening its window afterwards,
// a second listing nobody asked for. An InputHold eats such input for as long as it
// lives, program-wide. A dialog that the run itself opens (a question before posting)
// still takes its input.
class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    // True while any hold lives.
    static bool active();
};

} // namespace gpc
