#pragma once
// Date-time values as day counts: the whole part counts days since 30/12/1899, the
// fraction is the time of day. Used where the module compares or stores dates as numbers.

#include <QDateTime>

namespace platform {

double toDays(const QDateTime& value);
QDateTime fromDays(double days);

} // namespace platform
