#pragma once
// Checks that every control of a window has a name a screen reader can say, and that
// every caption is tied to its field or value.

#include "ui/Accessibility.h"

#include <QLabel>
#include <QtTest>

#define QVERIFY_SCREEN_READER_NAMES(window)                                                                                \
    do {                                                                                                                   \
        const QStringList nameless = platform::namelessWidgets(window);                                                    \
        QVERIFY2(nameless.isEmpty(), qPrintable(QStringLiteral("without a name: ") + nameless.join(u',')));                \
        QStringList untied = platform::untiedCaptions(window);                                                             \
        /* the header values of the detail windows ("DBText_<field>"), named after their captions */                      \
        for (QLabel* value : (window)->findChildren<QLabel*>())                                                            \
            if (value->objectName().startsWith(QLatin1String("DBText_")) && value->accessibleName().trimmed().isEmpty())   \
                untied << value->objectName();                                                                             \
        QVERIFY2(untied.isEmpty(), qPrintable(QStringLiteral("captions tied to nothing: ") + untied.join(u',')));          \
    } while (false)
