#pragma once

#include <QString>

// Whether a short text from someone who is not a VIP reads as urgent, so that it may
// still break through while the user triages. Pure and stateless.
namespace brevane::UrgencyDetector {

[[nodiscard]] bool isUrgent(const QString &text);

} // namespace brevane::UrgencyDetector
