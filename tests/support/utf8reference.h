#pragma once

#include <QByteArray>
#include <QString>

// What the command-line filter must do, the slow way: each stretch of well-formed
// UTF-8 is decoded, converted with routine (ToFullWidth or ToHalfWidth) and encoded
// back; every other byte is copied as it is.
QByteArray convertWellFormedStretches(const QByteArray &bytes, void (*routine)(QString, QString &));
