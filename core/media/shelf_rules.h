#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace brevane {

// The shelf's pure rules: the sentence for a failed copy, the unique name of a
// copy, and how many rows of each kind fit the shelf strip.
namespace ShelfRules {

// One sentence telling the user what to do, from the errno of a failed copy
// (0 when the failure has no errno, such as a refused special file). Errno
// values are matched by their symbols: out of space (ENOSPC, and EDQUOT, a
// quota that is full), gone (ENOENT), not readable (EPERM, EACCES), else the
// generic sentence.
[[nodiscard]] QString copyFailureReason(int error);

// The name a copy of `name` gets in a folder where `taken` says which names
// exist: `name` itself, else "report 2.pdf", "report 3.pdf", ... ("notes 2"
// without an extension). The extension is what follows the last full stop
// that does not start the name.
[[nodiscard]] QString uniqueName(const QString &name, const std::function<bool(const QString &)> &taken);

// How the strip's rows split: running copies first, then stored files, and
// the count of what does not fit.
struct Split
{
    qint64 pending = 0;
    qint64 items = 0;
    qint64 hidden = 0;

    bool operator==(const Split &) const = default;
};

// Negative counts count as 0, a capacity below 1 as 1.
[[nodiscard]] Split split(qint64 pending, qint64 items, qint64 capacity);

} // namespace ShelfRules
} // namespace brevane
