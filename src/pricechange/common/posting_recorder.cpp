#include "pricechange/common/posting_recorder.h"

#include "pricechange/common/journal_link.h"
#include "pricechange/common/price_fields.h"

namespace gpc {

namespace {

Value fieldValue(const Variant& document, const QString& name)
{
    return document.call(QStringLiteral("FindField"), {name}).get(QStringLiteral("Value")).toValue();
}

} // namespace

void PostingRecorder::beginItem(const QString& code, qint64 docKey)
{
    if (m_journal)
        m_journal->beginItem(code, docKey);
}

void PostingRecorder::writing(const Variant& document, const PriceField& field, const QString& row,
                              const Value& written)
{
    if (!m_journal)
        return;
    const Value key = fieldValue(document, QStringLiteral("DtlKey"));
    m_journal->value(key.isNull() ? std::nullopt : std::optional<qint64>(key.toInt64()), row,
                     QString::fromLatin1(field.cliName), journalText(fieldValue(document, field.columnName())),
                     journalText(written));
}

void PostingRecorder::writingNote(const Variant& master, const QString& note)
{
    if (m_journal)
        m_journal->value(std::nullopt, QString(), QStringLiteral("note"),
                         journalText(fieldValue(master, QStringLiteral("Note"))), note);
}

void PostingRecorder::saving()
{
    if (m_journal)
        m_journal->saving();
}

void PostingRecorder::saved()
{
    if (m_journal)
        m_journal->saved();
}

void PostingRecorder::skipped(const QString& reason, int valuesNotWritten)
{
    if (m_journal)
        m_journal->skipped(reason, valuesNotWritten);
}

void PostingRecorder::finish()
{
    if (m_journal && !m_journal->ended())
        m_journal->finish();
}

void PostingRecorder::stop(const QString& error)
{
    if (m_journal && !m_journal->ended())
        m_journal->stop(error);
}

} // namespace gpc
