#pragma once

#include <QIcon>

// The window's 24 × 24 pictures, drawn in code so no artwork files are needed.
class ImageList
{
public:
    enum Index { Info = 0, Settings = 1, Play = 2, Pause = 3, Stop = 4, Record = 5, Clock = 6, Check = 7 };

    static QIcon icon(int index);
};
