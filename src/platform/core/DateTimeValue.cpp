#include "DateTimeValue.h"

#include <cmath>

namespace platform {

namespace {
// Day 0 of the day-count dates.
QDate epoch() { return QDate(1899, 12, 30); }
constexpr double msPerDay = 86400000.0;
} // namespace

double toDays(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    const double days = epoch().daysTo(value.date());
    return days + value.time().msecsSinceStartOfDay() / msPerDay;
}

QDateTime fromDays(double days)
{
    double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * msPerDay);
    if (ms >= static_cast<qint64>(msPerDay)) { // rounding reached midnight of the next day
        whole += 1;
        ms = 0;
    }
    return QDateTime(epoch().addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

} // namespace platform
