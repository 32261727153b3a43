#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QComboBox;
class TAppConfig;
struct StationChoices;

// How the operator gives a logger its station identity: a programme type and
// a region, each picked by name from the station database. Once both are
// picked the owner is asked to take the pair; a pair it refuses is reported
// and the entry goes back to the last pair it took.
class StationIdentityEntry : public QWidget
{
    Q_OBJECT
public:
    // Answers whether the identity was taken.
    using AssignHandler = std::function<bool(std::uint32_t typeId, std::uint32_t regionId)>;

    static const QString RefusedMessage;

    StationIdentityEntry(TAppConfig &config, QWidget *parent = nullptr);

    void setOnAssign(AssignHandler handler) { m_onAssign = std::move(handler); }

    static const QString PickText;
    static const QString LoadingText;
    static const QString UnavailableText;

    // Lists the programme types and regions, none of them picked.
    void Fill(const StationChoices &choices);
    // No lists yet: both say so in place of a choice and cannot be opened.
    void showLoading();
    void showUnavailable();
    // Shows a pair without asking the owner; an id that is not listed shows
    // as not picked.
    void select(std::uint32_t typeId, std::uint32_t regionId);
    // Not both a programme type and a region are picked.
    bool isEmpty() const;

private:
    void picked();
    void showWaiting(const QString &text);
    static void selectId(QComboBox *combo, std::uint32_t id);
    static std::uint32_t idOf(const QComboBox *combo);

    TAppConfig &m_config;
    AssignHandler m_onAssign;
    std::uint32_t m_typeId = 0;
    std::uint32_t m_regionId = 0;
    QComboBox *edTypeId;
    QComboBox *edRegionId;
};
