// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/UnexpectedQuestion.h"

#include <QTest>

void FailUnexpectedQuestion(const QString& what)
{
    const QByteArray message = what.toUtf8();
    if (QTest::currentTestFunction()) {
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        return;
    }
    qFatal("%s", message.constData());
}
