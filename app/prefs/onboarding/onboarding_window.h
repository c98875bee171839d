#pragma once

#include "app/prefs/onboarding/onboarding_model.h"

#include <QSize>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace brevane {

// The "Welcome to Brevane" window that hosts the setup guide. Made on a show
// when none exists, reused while it does, and dropped with its model when it
// closes, so the next show starts a fresh guide (on the resume page, if one
// is stored). Owned by the prefs feature; main thread only.
class OnboardingWindow
{
public:
    static constexpr QSize kSize {900, 620};
    static constexpr int kDropBelowCentre = 120;
    static constexpr int kBottomMargin = 30;

    // `inputs.onDone` is wrapped: the window closes itself after it ran.
    OnboardingWindow(QQmlEngine &engine, OnboardingModel::Inputs inputs);
    ~OnboardingWindow();
    Q_DISABLE_COPY_MOVE(OnboardingWindow)

    void show();
    void close();

    [[nodiscard]] QQuickView *window() const { return m_window.get(); }
    [[nodiscard]] OnboardingModel *model() const { return m_model.get(); }

private:
    void create();

    QQmlEngine &m_engine;
    OnboardingModel::Inputs m_inputs;
    std::unique_ptr<OnboardingModel> m_model;
    std::unique_ptr<QQuickView> m_window;
};

} // namespace brevane
