#pragma once

#include <QString>

// Whether a file's archive command succeeded. With [Archive] Required=1,
// retention and the disk guard delete only such files.
class ArchiveRecord
{
public:
    virtual ~ArchiveRecord() = default;
    // Any thread.
    virtual bool archived(const QString &fullPath) const = 0;
};
