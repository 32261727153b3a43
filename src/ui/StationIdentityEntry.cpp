#include "StationIdentityEntry.h"

#include "app/TAppConfig.h"
#include "database/TFIBDataQuery.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

const QString StationIdentityEntry::RefusedMessage =
    QStringLiteral("Program atau Daerah tidak ditemukan di database!");

StationIdentityEntry::StationIdentityEntry(TAppConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_config(config)
{
    const auto list = [this](const char *name) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->setPlaceholderText(QStringLiteral("- pilih -"));
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(combo, &QComboBox::activated, this, &StationIdentityEntry::picked);
        return combo;
    };
    edTypeId = list("edTypeId");
    edRegionId = list("edRegionId");

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto caption = [this, layout](const QString &text, QComboBox *buddy) {
        auto *label = new QLabel(text, this);
        label->setBuddy(buddy);
        layout->addWidget(label);
        layout->addWidget(buddy, 1);
    };
    caption(QStringLiteral("Program :"), edTypeId);
    layout->addSpacing(8);
    caption(QStringLiteral("Daerah :"), edRegionId);
}

QString StationIdentityEntry::SelectTypes()
{
    return QStringLiteral("Select id, type_name From station_types Order By id");
}

QString StationIdentityEntry::SelectRegions()
{
    return QStringLiteral("Select id, region_name From station_regions Order By id");
}

void StationIdentityEntry::Fill(TFIBDataQuery &query)
{
    fillList(edTypeId, query, SelectTypes());
    fillList(edRegionId, query, SelectRegions());
    select(0, 0);
}

void StationIdentityEntry::fillList(QComboBox *combo, TFIBDataQuery &query, const QString &statement)
{
    combo->clear();
    query.setSQL(statement);
    query.Open();
    for (; !query.Eof(); query.Next())
        combo->addItem(query.FieldAsString(1), std::uint32_t(query.FieldAsInteger(0)));
    query.Close();
}

void StationIdentityEntry::select(std::uint32_t typeId, std::uint32_t regionId)
{
    m_typeId = typeId;
    m_regionId = regionId;
    selectId(edTypeId, typeId);
    selectId(edRegionId, regionId);
}

void StationIdentityEntry::selectId(QComboBox *combo, std::uint32_t id)
{
    combo->setCurrentIndex(id == 0 ? -1 : combo->findData(id));
}

std::uint32_t StationIdentityEntry::idOf(const QComboBox *combo)
{
    return combo->currentData().value<std::uint32_t>();
}

bool StationIdentityEntry::isEmpty() const
{
    return edTypeId->currentIndex() < 0 || edRegionId->currentIndex() < 0;
}

void StationIdentityEntry::picked()
{
    if (isEmpty() || !m_onAssign)
        return;
    const std::uint32_t typeId = idOf(edTypeId);
    const std::uint32_t regionId = idOf(edRegionId);
    if (m_onAssign(typeId, regionId)) {
        m_typeId = typeId;
        m_regionId = regionId;
        return;
    }
    m_config.Information(RefusedMessage);
    select(m_typeId, m_regionId);
}
