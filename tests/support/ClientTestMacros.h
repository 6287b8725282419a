#pragma once

#include "RunningClient.h"

#include <QtTest>

// Compares two page records (replies or events) by their compact JSON text, so a failure shows
// both. Put an expected value that holds a comma in parentheses.
#define COMPARE_RECORD(actual, expected) QCOMPARE(compactJson(actual), compactJson(expected))

// Fails the test unless the RunningClient's directory is valid and the client starts.
#define START_CLIENT(client)                                                          \
    do {                                                                              \
        QVERIFY2((client).dir().isValid(), qPrintable((client).dir().errorString())); \
        QString startError;                                                           \
        QVERIFY2((client).start(&startError), qPrintable(startError));                \
    } while (false)

// Fails the test with the page's last error unless the action on the test's m_client succeeds.
#define ACT(action) QVERIFY2((action), qPrintable(m_client->page().lastError()))
