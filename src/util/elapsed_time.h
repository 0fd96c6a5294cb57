#pragma once

#include <QString>
#include <cstdint>

namespace gpc {

// The program-wide elapsed-time mark shown after long operations. It holds the start
// time after StartElapsedTime and the measured duration after GetElapsedTimeText, so
// every measurement needs its own start. Windows timing at once share the one mark.
void StartElapsedTime();

// " [Elapsed Time: hh:nn:ss:zzz]" for the time since the mark, with the user's time
// separator; a run of 5.25 seconds gives " [Elapsed Time: 00:00:05:250]".
QString GetElapsedTimeText();

// The mark in milliseconds (start time, or the last duration); 0 before the first start.
std::int64_t elapsedTimeMark();

// The time separator of the user's locale (":" in most).
QChar timeSeparator();

} // namespace gpc
