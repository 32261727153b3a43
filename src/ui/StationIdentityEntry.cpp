/*
 * Lets the operator pick a programme type and a region from two combo boxes whose items carry the
 * station ids as item data. Fill loads the boxes, and select shows a pair by id. When the user
 * activates either box, picked asks the owner's handler to take the pair once both boxes are
 * picked. m_typeId and m_regionId hold the last pair that was taken, and that pair is shown again,
 * with a message, when the handler refuses.
 */
#include "StationIdentityEntry.h"

#include "database/StationChoices.h"
#include "ui/TAppConfig.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

const QString StationIdentityEntry::RefusedMessage =
    QStringLiteral("Program atau Daerah tidak ditemukan di database!");
const QString StationIdentityEntry::PickText = QStringLiteral("- pilih -");
const QString StationIdentityEntry::LoadingText = QStringLiteral("memuat dari database...");
const QString StationIdentityEntry::UnavailableText = QStringLiteral("database tidak terjangkau");

StationIdentityEntry::StationIdentityEntry(TAppConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_config(config)
{
    const auto list = [this](const char *name) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->setPlaceholderText(PickText);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // activated is emitted only on the user's choice, not on setCurrentIndex, so select never
        // calls picked.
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
        // Each box gets stretch 1, so the two boxes share any extra width equally.
        layout->addWidget(buddy, 1);
    };
    caption(QStringLiteral("Program :"), edTypeId);
    layout->addSpacing(8);
    caption(QStringLiteral("Daerah :"), edRegionId);
}

void StationIdentityEntry::Fill(const StationChoices &choices)
{
    const auto fillList = [](QComboBox *combo, const QList<StationChoices::Entry> &entries) {
        combo->clear();
        for (const StationChoices::Entry &entry : entries)
            combo->addItem(entry.name, entry.id);
        // The placeholder is set again because showWaiting replaced it with a waiting text.
        combo->setPlaceholderText(PickText);
        combo->setEnabled(true);
    };
    fillList(edTypeId, choices.types);
    fillList(edRegionId, choices.regions);
    // Both boxes start unpicked, and the remembered pair becomes 0, 0.
    select(0, 0);
}

void StationIdentityEntry::showLoading()
{
    showWaiting(LoadingText);
}

void StationIdentityEntry::showUnavailable()
{
    showWaiting(UnavailableText);
}

void StationIdentityEntry::showWaiting(const QString &text)
{
    for (QComboBox *combo : {edTypeId, edRegionId}) {
        combo->clear();
        combo->setPlaceholderText(text);
        combo->setEnabled(false);
    }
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
    // Id 0 means none. An id that is not listed gives -1 from findData, so it also shows as
    // unpicked.
    combo->setCurrentIndex(id == 0 ? -1 : combo->findData(id));
}

std::uint32_t StationIdentityEntry::idOf(const QComboBox *combo)
{
    // An unpicked box has no current data, which reads as 0.
    return combo->currentData().value<std::uint32_t>();
}

bool StationIdentityEntry::isEmpty() const
{
    return edTypeId->currentIndex() < 0 || edRegionId->currentIndex() < 0;
}

void StationIdentityEntry::picked()
{
    // Without a handler, or with one box unpicked, nothing is asked and the remembered pair stays.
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
    // If the last pair taken was 0, 0, both boxes return to unpicked.
    select(m_typeId, m_regionId);
}
