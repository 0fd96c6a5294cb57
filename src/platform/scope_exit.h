#pragma once

#include <exception>
#include <utility>

namespace gpc {

// Runs an action when the scope ends, however it ends: the one way this code guarantees
// clean-up. When the scope is left by an error, that error passes on and an error of the
// action is dropped, so that the first error is the one the user sees; otherwise an error
// of the action passes on.
template <typename Action> class ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)), m_errors(std::uncaught_exceptions()) {}
    ~ScopeExit() noexcept(false)
    {
        if (std::uncaught_exceptions() > m_errors) {
            try {
                m_action();
            } catch (...) {
            }
            return;
        }
        m_action();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action m_action;
    int m_errors;
};

} // namespace gpc
