#pragma once

#include <QString>

namespace gpc {

// Where long loops report progress: the progress window in the program, nothing (or a
// recorder) elsewhere. The loops call begin() before the first item, step() before each
// item and end() in their clean-up, also after a failure.
class ProgressSink {
public:
    virtual ~ProgressSink();
    virtual void begin() = 0;
    virtual void step(const QString& caption, double maximum, double position) = 0;
    virtual void end() = 0;
};

// Reports nothing.
class NullProgress : public ProgressSink {
public:
    void begin() override {}
    void step(const QString&, double, double) override {}
    void end() override {}
};

// begin() now, end() when it goes out of scope.
class ProgressScope {
public:
    explicit ProgressScope(ProgressSink& sink) : m_sink(sink) { m_sink.begin(); }
    ~ProgressScope() { m_sink.end(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ProgressSink& m_sink;
};

} // namespace gpc
