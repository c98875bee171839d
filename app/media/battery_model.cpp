/*
 * Keeps the latest battery, detail and accessory readings and turns them into maps for QML.
 * start() takes the first readings and then installs the source's two handlers; from then on each
 * reading is compared with the stored value and signalled only on a difference. A detail refresh
 * always goes on to the accessories. The maps are built anew on each read, so nothing derived is
 * stored that could go stale.
 */
#include "app/media/battery_model.h"

#include "core/media/battery_panel_texts.h"
#include "core/media/battery_readings.h"
#include "platform/power/power_sources.h"

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// An empty optional becomes an invalid QVariant, which keeps an unknown value apart from a real 0.
template<typename T>
QVariant optionalBatteryValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

BatteryModel::BatteryModel(QObject *parent)
    : QObject(parent)
{
    // The panel map draws on all three values, so a change to one of them makes it stale. A
    // refresh that changes both detail and accessories signals the panel twice.
    connect(this, &BatteryModel::infoChanged, this, &BatteryModel::panelChanged);
    connect(this, &BatteryModel::detailChanged, this, &BatteryModel::panelChanged);
    connect(this, &BatteryModel::accessoriesChanged, this, &BatteryModel::panelChanged);
}

BatteryModel::~BatteryModel()
{
    // The source outlives the model and its handlers capture this, so they must be taken back
    // here.
    if (m_sources) {
        m_sources->setPowerChanged({});
        m_sources->setAccessoriesChanged({});
    }
}

void BatteryModel::start(PowerSources &sources)
{
    // A second call is ignored, even with another source.
    if (m_sources)
        return;
    m_sources = &sources;
    setInfo(sources.readInfo());
    refreshDetail();
    sources.setAccessoriesChanged([this] { refreshAccessories(); });
    sources.setPowerChanged([this] { powerSourceChanged(); });
}

void BatteryModel::setInfo(const std::optional<BatteryInfo> &info)
{
    if (m_info == info)
        return;
    m_info = info;
    Q_EMIT infoChanged();
}

void BatteryModel::refreshDetail()
{
    if (!m_sources)
        return;
    const std::optional<BatteryDetail> detail = m_sources->readDetail();
    // Gaining or losing a reading counts as a change too, since an empty optional differs from a
    // filled one.
    if (detail != m_detail) {
        m_detail = detail;
        Q_EMIT detailChanged();
    }
    refreshAccessories();
}

void BatteryModel::refreshAccessories()
{
    if (!m_sources)
        return;
    // The stored list is an input to the merge as well as what the result is compared with, so it
    // must not be overwritten before both are done.
    const QList<BTAccessoryBattery> merged =
        BatteryReadings::mergeAccessories(m_sources->readAccessories(), m_accessories);
    if (merged == m_accessories)
        return;
    m_accessories = merged;
    Q_EMIT accessoriesChanged();
}

void BatteryModel::powerSourceChanged()
{
    // Needs no null check: start() sets m_sources before it installs the handler that leads here.
    setInfo(m_sources->readInfo());
    if (m_wantsContinuousDetail)
        refreshDetail();
}

QVariant BatteryModel::infoValue() const
{
    // No reading gives an invalid value, whereas panelValue() falls back to 0 percent.
    if (!m_info)
        return {};
    return QVariantMap {
        {u"percent"_s, m_info->percent},
        {u"charging"_s, m_info->charging},
        {u"onAC"_s, m_info->onAC},
        {u"minutesRemaining"_s, optionalBatteryValue(m_info->minutesRemaining)},
    };
}

QVariantMap BatteryModel::panelValue() const
{
    using namespace BatteryPanelTexts;
    // An empty detail lets the lines below read its fields without a check. The state texts and
    // showHealth use m_detail itself, where a missing reading can still be told from one with
    // empty fields.
    const BatteryDetail detail = m_detail.value_or(BatteryDetail {});
    QVariantList accessories;
    for (const BTAccessoryBattery &accessory : m_accessories)
        accessories.append(QVariantMap {
            {u"id"_s, accessory.id}, {u"name"_s, accessory.name}, {u"levels"_s, accessoryLevels(accessory)}});
    const auto text = [](const std::optional<qint64> &value, const QString &unit) {
        return value ? QString::number(*value) + unit : u"—"_s;
    };
    // With "%.1f W", 11.46 becomes "11.5 W"; a missing value becomes a dash.
    const auto decimal = [](const std::optional<double> &value, const char *format) {
        return value ? QString::asprintf(format, *value) : u"—"_s;
    };
    // 212 cycles of a designed 1000 give "212/1000", and "212" when the design count is unknown.
    // Without a cycle count the text stays empty, even if the design count is known.
    QString cycles;
    if (detail.cycleCount) {
        cycles = QString::number(*detail.cycleCount);
        if (detail.designCycleCount)
            cycles += u"/"_s + QString::number(*detail.designCycleCount);
    }
    // A missing health percentage counts as 100 and so reads "Good"; 80 is still "Good", 79 is
    // "Service". Fahrenheit is worked out from the unrounded Celsius value: 31.5 gives 88.7. The
    // power section depends on volts alone and the capacity section on designmAh alone, so their
    // other entries may show a dash.
    return {
        {u"percent"_s, m_info ? m_info->percent : 0},
        {u"levelColour"_s, levelColour(m_info)},
        {u"stateSymbol"_s, stateSymbol(m_info, m_detail)},
        {u"stateText"_s, stateText(m_info, m_detail)},
        {u"remainingCaption"_s, remainingCaption(m_info).toUpper()},
        {u"remainingValue"_s, remainingValue(m_info)},
        {u"accessories"_s, accessories},
        {u"showHealth"_s, m_detail && (detail.healthPercent || detail.cycleCount)},
        {u"healthPercent"_s, optionalBatteryValue(detail.healthPercent)},
        {u"healthWord"_s, detail.healthPercent.value_or(100) >= 80 ? u"Good"_s : u"Service"_s},
        {u"healthColour"_s, healthColour(detail.healthPercent)},
        {u"cycles"_s, cycles},
        {u"showTemperature"_s, detail.temperatureC.has_value()},
        {u"celsius"_s, decimal(detail.temperatureC, "%.1f°C")},
        {u"fahrenheit"_s,
            decimal(detail.temperatureC ? std::optional<double>(*detail.temperatureC * 9.0 / 5.0 + 32.0)
                                        : std::nullopt,
                "%.1f°F")},
        {u"temperatureColour"_s, temperatureColour(detail.temperatureC)},
        {u"temperatureWord"_s, temperatureWord(detail.temperatureC)},
        {u"showPower"_s, detail.volts.has_value()},
        {u"watts"_s, decimal(detail.watts, "%.1f W")},
        {u"volts"_s, decimal(detail.volts, "%.2f V")},
        {u"current"_s, text(detail.milliamps, u" mA"_s)},
        {u"showCapacity"_s, detail.designmAh.has_value()},
        {u"remainingmAh"_s, text(detail.remainingmAh, u" mAh"_s)},
        {u"fullChargemAh"_s, text(detail.fullChargemAh, u" mAh"_s)},
        {u"designmAh"_s, text(detail.designmAh, u" mAh"_s)},
    };
}

} // namespace brevane
