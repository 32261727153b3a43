#include "ProgramVersion.h"

// The AIRVAULT_VERSION_* numbers are defined for this file alone, so a new
// version recompiles one file.

QString ProgramVersion::number()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(AIRVAULT_VERSION_MAJOR)
        .arg(AIRVAULT_VERSION_MINOR)
        .arg(AIRVAULT_VERSION_RELEASE)
        .arg(AIRVAULT_VERSION_BUILD);
}

QString ProgramVersion::releaseText()
{
    return QStringLiteral("%1.%2 Release %3 Build %4")
        .arg(AIRVAULT_VERSION_MAJOR)
        .arg(AIRVAULT_VERSION_MINOR)
        .arg(AIRVAULT_VERSION_RELEASE)
        .arg(AIRVAULT_VERSION_BUILD);
}

QString ProgramVersion::splashText()
{
    return QStringLiteral("Versi %1.%2 Build %3").arg(AIRVAULT_VERSION_MAJOR).arg(AIRVAULT_VERSION_MINOR).arg(AIRVAULT_VERSION_BUILD);
}
