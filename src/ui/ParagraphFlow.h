#pragma once

#include <QString>

// Plain text written with hard line breaks (Readme.txt), made ready for a box
// that wraps lines itself: the lines of one paragraph or one list item become
// one line, so the box wraps them to its width instead of breaking them again
// where the writer's editor did.
//
// Kept as they are: blank lines, heading underlines ("====", "----"), each list
// item's start ("- ", "* ", "1. ", indented or not), and laid-out lines (a
// table row or an example: a line that is no list item with a run of blanks
// inside). A line joins the one before when it continues it: deeper than a
// list item's marker, or at a plain paragraph's own indent.
class ParagraphFlow
{
public:
    static QString flow(const QString &text);
};
