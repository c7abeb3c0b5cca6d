#pragma once
// Checks that every control of a window has a name a screen reader can say.

#include "ui/Accessibility.h"

#include <QtTest>

#define QVERIFY_SCREEN_READER_NAMES(window)                                                                                \
    do {                                                                                                                   \
        const QStringList nameless = platform::namelessWidgets(window);                                                    \
        QVERIFY2(nameless.isEmpty(), qPrintable(QStringLiteral("without a name: ") + nameless.join(u',')));                \
    } while (false)
