#pragma once

#include <QRectF>
#include <QSizeF>

#include <gtest/gtest.h>

namespace brevane::testing {

// Geometry is computed in floating point: compare within a small tolerance.
inline constexpr double kGeometryTolerance = 1e-9;

// `r` in AppKit terms: (minX, minY, width, height).
inline void expectRect(const QRectF &r, double minX, double minY, double width, double height)
{
    EXPECT_NEAR(r.x(), minX, kGeometryTolerance);
    EXPECT_NEAR(r.y(), minY, kGeometryTolerance);
    EXPECT_NEAR(r.width(), width, kGeometryTolerance);
    EXPECT_NEAR(r.height(), height, kGeometryTolerance);
}

inline void expectSize(const QSizeF &s, double width, double height)
{
    EXPECT_NEAR(s.width(), width, kGeometryTolerance);
    EXPECT_NEAR(s.height(), height, kGeometryTolerance);
}

} // namespace brevane::testing
