#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

// Helpers shared by the fuzz targets. A target's input is the raw bytes the outside world could
// send; these turn them into the forms the parsers take.
namespace FuzzInput {

// The bytes as they arrived, without a copy (the fuzzer keeps them alive for the call).
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Two texts from one input, split at the first newline.
inline std::pair<QString, QString> twoTexts(const uint8_t *data, size_t size)
{
    const QString whole = text(data, size);
    const qsizetype newline = whole.indexOf(QLatin1Char('\n'));
    if (newline < 0)
        return {whole, QString()};
    return {whole.left(newline), whole.mid(newline + 1)};
}

// A property that must hold for every input; its failure is a finding like a crash.
inline void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace FuzzInput
