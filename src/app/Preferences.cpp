/*
 * Sits between the dialog, the in-memory settings and config.ini. Load remembers the autostart
 * choice read from the file. Save compares against that choice to decide whether the autostart
 * entry must be touched.
 */
#include "Preferences.h"

#include "platform/IniFile.h"

Preferences::Preferences(TAppSettings &settings, SettingsStore store, AutostartEntry autostart)
    : m_settings(settings)
    , m_store(std::move(store))
    , m_autostart(std::move(autostart))
{
}

Preferences::Values Preferences::Load()
{
    m_autoStartWindows = m_store.LoadAutoStart();
    return {m_settings.FolderMode != 0 ? 1 : 0, m_autoStartWindows};
}

bool Preferences::Save(const Values &shown, QString *error)
{
    const int folderMode = shown.FolderMode != 0 ? 1 : 0;
    try {
        m_store.SavePreferences(folderMode, shown.AutoStartWindows);
    } catch (const IniWriteError &e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
    // Set only after the write succeeded, so a refused write leaves the running folder mode
    // unchanged.
    m_settings.FolderMode = std::int16_t(folderMode);

    if (shown.AutoStartWindows == m_autoStartWindows)
        return true;
    QString reason;
    if (shown.AutoStartWindows ? m_autostart.create(&reason) : m_autostart.remove(&reason))
        return true;
    *error = QStringLiteral("Auto Start tidak dapat diubah: %1").arg(reason);
    // Puts the key back to the loaded choice so config.ini keeps matching the entry. A failure
    // here is appended to the error, and the call still returns false.
    try {
        m_store.SavePreferences(folderMode, m_autoStartWindows);
    } catch (const IniWriteError &e) {
        *error += QLatin1Char('\n') + QString::fromStdString(e.what());
    }
    return false;
}
