#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <array>
#include <optional>

namespace brevane {

// A private home for one test: a temporary folder with HOME and the XDG base
// directories (config, data, cache and a 0700 runtime folder) pointing into
// it, so that nothing the test does reaches the real home. The environment
// it found is put back, set or unset as it was, when it is destroyed.
// Construct on the main thread before anything reads a path.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    Q_DISABLE_COPY_MOVE(TempHome)

    // The temporary folder that HOME points at.
    [[nodiscard]] QString path() const;

private:
    static constexpr std::array<const char *, 5> kVariables = {
        "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};

    QTemporaryDir m_dir;
    std::array<std::optional<QByteArray>, kVariables.size()> m_saved;
};

} // namespace brevane
