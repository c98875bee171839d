#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace brevane::DecimalInteger {

// A decimal integer as protocols write it: an optional "+" or "-", then one or more ASCII digits and
// nothing else. None when it does not fit a signed 64-bit integer.
[[nodiscard]] std::optional<qint64> parse(QStringView text);

} // namespace brevane::DecimalInteger
