#pragma once

#include <QAbstractItemModelTester>
#include <QString>
#include <cstdio>
#include <gtest/gtest.h>

namespace gpc::test {

// Qt's model tester over a model, with every rule it finds broken failing the running
// test. The tester reports through its logging category; in its fatal mode it would end
// the whole test program, so it warns and the warnings become test failures here.
class CheckedModel {
public:
    explicit CheckedModel(QAbstractItemModel* model)
        : m_previous(qInstallMessageHandler(&CheckedModel::handle)),
          m_tester(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
    }
    ~CheckedModel() { qInstallMessageHandler(m_previous); }
    CheckedModel(const CheckedModel&) = delete;
    CheckedModel& operator=(const CheckedModel&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
            QLatin1String(context.category) == QLatin1String("qt.modeltest"))
            ADD_FAILURE() << "model tester: " << text.toStdString();
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }

    QtMessageHandler m_previous;
    QAbstractItemModelTester m_tester;
};

} // namespace gpc::test
